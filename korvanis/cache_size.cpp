/*
 * Tries its sources in turn and returns the first positive size, so the result is never 0. Both
 * file readers report a missing or unreadable description as 0 instead of failing, which lets
 * last_level_cache simply go on to the next source.
 */
#include "cache_size.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace korvanis {
namespace {

constexpr std::size_t assumed_cache = 8 * 1024 * 1024;

// Reads index0, index1 and so on until one has no readable type or size, then returns the largest
// found. With 32K Data, 32K Instruction and 512K Unified the result is 524288.
std::size_t described_cache(const std::string& root)
{
    std::size_t largest = 0;
    for (int index = 0;; ++index) {
        const std::string folder = root + "sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream type_file(folder + "type");
        std::ifstream size_file(folder + "size");
        std::string type;
        std::size_t kilobytes = 0;
        char unit = 0;
        if (!(type_file >> type) || !(size_file >> kilobytes >> unit))
            return largest;
        if (type != "Instruction" && unit == 'K' && kilobytes * 1024 > largest)
            largest = kilobytes * 1024;
    }
}

// A device tree property of one 32-bit cell, which the tree stores big-endian.
std::optional<std::uint32_t> cell(const std::filesystem::path& property)
{
    std::ifstream file(property, std::ios::binary);
    unsigned char bytes[4];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return std::nullopt;
    // Bytes 00 08 00 00 give 524288. Each shifted byte is widened first, since a high one shifted
    // by 24 would overflow an int.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The first CPU's data cache, then each next-level-cache it names, in the nodes under /cpus
// (where the caches sit, beside or inside the CPU nodes).
std::size_t device_tree_cache(const std::string& root)
{
    namespace fs = std::filesystem;
    const fs::path cpus = fs::path(root) / "sys/firmware/devicetree/base/cpus";
    // Given an error code, the iterator treats a folder it cannot open as empty instead of
    // throwing.
    std::error_code error;
    std::vector<fs::path> nodes;
    for (const fs::directory_entry& entry : fs::directory_iterator(cpus, error))
        if (entry.is_directory(error)) {
            nodes.push_back(entry.path());
            for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), error))
                if (inner.is_directory(error))
                    nodes.push_back(inner.path());
        }
    // Directories are listed in no set order; sorting makes the choice of the first CPU
    // repeatable.
    std::sort(nodes.begin(), nodes.end());
    const auto first_cpu = std::find_if(nodes.begin(), nodes.end(),
                                        [](const fs::path& node) { return node.filename().string().rfind("cpu@", 0) == 0; });
    if (first_cpu == nodes.end())
        return 0;
    std::size_t largest = cell(*first_cpu / "d-cache-size").value_or(0);
    // The property holds the phandle of another node, the number that node carries in its own
    // "phandle".
    std::optional<std::uint32_t> next = cell(*first_cpu / "next-level-cache");
    // A bounded walk: a tree that loops is not followed for ever.
    for (std::size_t hop = 0; next && hop < nodes.size(); ++hop) {
        // `next` holds a value inside the loop, so a node without a phandle never matches.
        const auto cache =
            std::find_if(nodes.begin(), nodes.end(), [&](const fs::path& node) { return cell(node / "phandle") == next; });
        if (cache == nodes.end())
            break;
        largest = std::max<std::size_t>(largest, cell(*cache / "cache-size").value_or(0));
        next = cell(*cache / "next-level-cache");
    }
    return largest;
}

}  // namespace

std::size_t last_level_cache(const std::string& root)
{
    // The readers append to the root directly, so it must end in a slash.
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    if (const std::size_t described = described_cache(base); described > 0)
        return described;
    if (const std::size_t in_tree = device_tree_cache(base); in_tree > 0)
        return in_tree;
    if (base == "/")
        for (int level : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
            const long size = sysconf(level);
            // sysconf gives 0 or -1 for a level it does not know.
            if (size > 0)
                return static_cast<std::size_t>(size);
        }
    return assumed_cache;
}

}  // namespace korvanis
