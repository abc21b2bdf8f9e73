#pragma once
// What finds a document sent again: the SHA-256 of its kept form, in hexadecimal.

#include <string>
#include <string_view>

namespace collector {

std::string sha256_hex(std::string_view bytes);

} // namespace collector
