#pragma once

#include <cstddef>
#include <cstdint>

namespace korvanis {

// Each load of the chase reads one line, and each line is read once per pass.
constexpr std::size_t cache_line = 64;

// Links the cache lines of `block` into one cycle in random order (each line's first word
// points to the next line), so that every load depends on the one before and neither a
// stride nor a page order can be guessed from the addresses. Returns the first line.
const void* link_random_cycle(void* block, std::size_t bytes, std::uint64_t seed);

// Follows the cycle for `loads` loads (a multiple of 16) from `from`; returns where it stopped.
const void* chase(const void* from, std::uint64_t loads);

}  // namespace korvanis
