/*
 * Parses textual addresses and networks into one 16-byte form, so that IPv4 and IPv6 share a
 * single comparison. add() appends a parsed address and its prefix length to networks_, and
 * contains() scans that list in order until one entry matches. network_of() uses the same parsing
 * but is static and reads nothing from the set.
 */
#include "address_set.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace collector {

std::optional<std::array<unsigned char, 16>> address_set::parse(std::string_view address)
{
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
    return bytes;
  bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data() + 12) == 1)
    return bytes;
  return std::nullopt;
}

std::string address_set::network_of(std::string_view text)
{
  std::optional<std::array<unsigned char, 16>> address = parse(text);
  if (!address)
    return std::string(text);
  constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char written[INET6_ADDRSTRLEN] = {};
  if (std::equal(mapped.begin(), mapped.end(), address->begin())) {
    ::inet_ntop(AF_INET, address->data() + 12, written, sizeof written);
    return written;
  }
  std::fill(address->begin() + 8, address->end(), 0);
  ::inet_ntop(AF_INET6, address->data(), written, sizeof written);
  return std::string(written) + "/64";
}

bool address_set::add(std::string_view text)
{
  const std::size_t slash = text.find('/');
  const std::optional<std::array<unsigned char, 16>> address = parse(text.substr(0, slash));
  if (!address)
    return false;
  const bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  // Without a slash the full 128 bits must match, so a bare address is a network of one.
  unsigned bits = 128;
  if (slash != std::string_view::npos) {
    const std::string_view given = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), bits);
    if (error != std::errc{} || end != given.data() + given.size() || given.empty() || bits > (v4 ? 32u : 128u))
      return false;
    if (v4)
      bits += 96;
  }
  networks_.push_back({*address, bits});
  return true;
}

bool address_set::contains(std::string_view text) const
{
  const std::optional<std::array<unsigned char, 16>> address = parse(text);
  if (!address)
    return false;
  for (const network &n : networks_) {
    bool inside = true;
    for (unsigned bit = 0; bit < n.bits && inside; ++bit) {
      const unsigned mask = 0x80u >> (bit % 8);
      inside = ((*address)[bit / 8] & mask) == (n.address[bit / 8] & mask);
    }
    if (inside)
      return true;
  }
  return false;
}

} // namespace collector
