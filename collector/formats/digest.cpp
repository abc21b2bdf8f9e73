/*
 * Hashes the bytes with OpenSSL's one-call SHA-256 and writes each byte of the sum as two
 * lowercase hex digits, high half first: 64 characters, even for empty input.
 */
#include "digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace collector {

std::string sha256_hex(std::string_view bytes)
{
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[sum[i] >> 4];
    hex += digits[sum[i] & 15];
  }
  return hex;
}

} // namespace collector
