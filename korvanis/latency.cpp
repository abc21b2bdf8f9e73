/*
 * Builds and walks a chain of pointers through a block of memory. Linking shuffles the line
 * indexes and overwrites the first word of each line with the next line's address; the chase then
 * follows those words, so a block must be linked before it is chased.
 */
#include "latency.h"

#include <random>
#include <vector>

namespace korvanis {

const void* link_random_cycle(void* block, std::size_t bytes, std::uint64_t seed)
{
    // The block must hold at least one line: with none, `lines - 1` wraps round and order[0] does
    // not exist.
    const std::size_t lines = bytes / cache_line;
    std::vector<std::size_t> order(lines);
    for (std::size_t i = 0; i < lines; ++i)
        order[i] = i;
    // Sattolo's shuffle: a uniformly random permutation that is a single cycle.
    std::mt19937_64 random(seed);
    for (std::size_t i = lines - 1; i > 0; --i)
        std::swap(order[i], order[std::uniform_int_distribution<std::size_t>(0, i - 1)(random)]);
    char* base = static_cast<char*>(block);
    for (std::size_t i = 0; i < lines; ++i)
        *reinterpret_cast<void**>(base + order[i] * cache_line) = base + order[(i + 1) % lines] * cache_line;
    return base + order[0] * cache_line;
}

const void* chase(const void* from, std::uint64_t loads)
{
    const void* at = from;
    // Other counts round up: 20 makes 32 loads.
    for (std::uint64_t i = 0; i < loads; i += 16) {
        // Sixteen loads per turn keep the loop's own work out of the time per load.
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
        at = *static_cast<const void* const*>(at);
    }
    return at;
}

}  // namespace korvanis
