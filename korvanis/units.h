#pragma once

#include <cstdint>
#include <string>

namespace korvanis {

// The units of every size and figure korvanis prints: powers of two, as the help says.
constexpr std::uint64_t kilobyte = 1024;
constexpr std::uint64_t megabyte = 1024 * kilobyte;
constexpr std::uint64_t gigabyte = 1024 * megabyte;

// "Kb = 1024 bytes, Mb = 1048576 bytes, Gb = 1073741824 bytes"
inline std::string units_text()
{
    return "Kb = " + std::to_string(kilobyte) + " bytes, Mb = " + std::to_string(megabyte) +
           " bytes, Gb = " + std::to_string(gigabyte) + " bytes";
}

}  // namespace korvanis
