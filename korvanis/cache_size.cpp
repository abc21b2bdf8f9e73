/*
 * Finds the data caches of the first CPU and uses their sizes to tell where data lives and whether
 * stores should go past the cache. data_caches asks the kernel's description, the device tree and
 * the C library in that order, and the first source with an answer supplies the whole list;
 * sources are not mixed. Each path is built from `root`, so a copied directory tree can stand in
 * for the machine's own. The list runs from the lowest level up, which where_data_lives relies on
 * to name the nearest cache that fits.
 */
#include "cache_size.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <vector>

#include "number_in.h"
#include "system_info.h"

namespace korvanis {
namespace {

// Stands in for the size when no source names a cache, so that callers of last_level_cache get a
// number above zero.
constexpr std::size_t assumed_cache = 8 * 1024 * 1024;

// The first word of a one-value file such as .../cache/index0/size.
std::optional<std::string> word_in(const std::string& path)
{
    std::ifstream file(path);
    std::string word;
    if (!(file >> word))
        return std::nullopt;
    return word;
}

// "32K", "1M": the size files of /sys's cache descriptions.
std::optional<std::uint64_t> cache_bytes(std::string_view size)
{
    // back() needs at least one character.
    if (size.empty())
        return std::nullopt;
    const std::string_view units = "KMG";
    const std::size_t unit = units.find(size.back());
    if (unit != std::string_view::npos)
        size.remove_suffix(1);
    const std::optional<std::uint64_t> value = number_in<std::uint64_t>(size);
    if (!value)
        return std::nullopt;
    // The unit's place in "KMG" gives the shift: "32K" has unit 0 and becomes 32 << 10 = 32768,
    // "1M" has unit 1 and becomes 1 << 20 = 1048576. A number without a letter is taken as bytes.
    return unit == std::string_view::npos ? *value : *value << (10 * (unit + 1));
}

// A device tree property of one 32-bit cell, which the tree stores big-endian.
std::optional<std::uint32_t> cell(const std::filesystem::path& property)
{
    std::ifstream file(property, std::ios::binary);
    unsigned char bytes[4];
    // A property shorter than four bytes is refused; of a longer one, the first cell is read.
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return std::nullopt;
    // Shifting puts the bytes in place whatever the host's own byte order: 00 00 80 00 gives
    // 32768. Widening to 32 unsigned bits first keeps a high top byte from overflowing a signed
    // int.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Where a source does not say which caches are shared: the last level, not the others.
void last_level_shared(std::vector<data_cache>& caches)
{
    // For three caches this gives true, true, false. The last level is simply the last entry, so
    // the list must already be in order of level.
    for (std::size_t index = 0; index < caches.size(); ++index)
        caches[index].per_core = index + 1 < caches.size();
}

// Each level's data or unified cache; a cache is one core's own when only that core's threads share it.
std::vector<data_cache> kernel_data_caches(const std::string& root)
{
    const std::optional<std::string> siblings = word_in(root + "sys/devices/system/cpu/cpu0/topology/thread_siblings_list");
    const std::vector<int> core = siblings ? parse_cpu_list(*siblings) : std::vector<int>{};
    std::vector<data_cache> caches;
    bool sharing_known = true;
    for (const described_cache& cache : described_caches(root)) {
        // An entry without a usable level or size is left out, but one whose type is unknown stays
        // in.
        if (!cache.level || !cache.bytes || *cache.bytes == 0 || cache.type == "Instruction")
            continue;
        // One unreadable CPU list is enough to drop what was worked out for all the caches and use
        // the rule by level instead.
        sharing_known &= !cache.shared_cpus.empty();
        // If CPUs 0 and 4 are threads of one core, a cache shared by 0 and 4 is that core's own
        // and one shared by 0 to 7 is not. With the siblings unknown, only a cache used by a
        // single CPU counts as a core's own.
        const bool per_core = core.empty() ? cache.shared_cpus.size() == 1
                                           : std::all_of(cache.shared_cpus.begin(), cache.shared_cpus.end(), [&](int cpu) {
                                                 return std::find(core.begin(), core.end(), cpu) != core.end();
                                             });
        caches.push_back({*cache.level, *cache.bytes, per_core});
    }
    std::sort(caches.begin(), caches.end(), [](const data_cache& a, const data_cache& b) { return a.level < b.level; });
    if (!sharing_known)
        last_level_shared(caches);
    return caches;
}

// The first CPU's data cache, then each next-level-cache it names, in the nodes under /cpus (where
// the caches sit, beside or inside the CPU nodes); a cache that more than one node names is shared.
std::vector<data_cache> device_tree_caches(const std::string& root)
{
    namespace fs = std::filesystem;
    const fs::path cpus = fs::path(root) / "sys/firmware/devicetree/base/cpus";
    std::error_code error;
    std::vector<fs::path> nodes;
    // With an error code the iterator does not throw: a missing directory gives an empty loop,
    // then no CPU node and an empty result.
    for (const fs::directory_entry& entry : fs::directory_iterator(cpus, error))
        if (entry.is_directory(error)) {
            nodes.push_back(entry.path());
            for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), error))
                if (inner.is_directory(error))
                    nodes.push_back(inner.path());
        }
    // Directory order is unspecified; sorting makes the choice of the first CPU node repeatable
    // and puts cpu@0 ahead of the other cpu@ nodes.
    std::sort(nodes.begin(), nodes.end());
    const auto first_cpu = std::find_if(nodes.begin(), nodes.end(),
                                        [](const fs::path& node) { return node.filename().string().rfind("cpu@", 0) == 0; });
    if (first_cpu == nodes.end())
        return {};
    std::vector<data_cache> caches;
    if (const std::uint32_t own = cell(*first_cpu / "d-cache-size").value_or(0); own > 0)
        caches.push_back({1, own, true});
    std::vector<std::uint32_t> seen;
    std::optional<std::uint32_t> next = cell(*first_cpu / "next-level-cache");
    // A tree that loops is not followed for ever.
    while (next && std::find(seen.begin(), seen.end(), *next) == seen.end()) {
        seen.push_back(*next);
        // Here `next` holds a value, so a node without a phandle, whose cell is empty, cannot
        // match.
        const auto cache =
            std::find_if(nodes.begin(), nodes.end(), [&](const fs::path& node) { return cell(node / "phandle") == next; });
        if (cache == nodes.end())
            break;
        // An L2 that four CPU nodes name counts four and is shared; one that a single node names
        // is that core's own.
        const auto naming = std::count_if(nodes.begin(), nodes.end(),
                                          [&](const fs::path& node) { return cell(node / "next-level-cache") == next; });
        // Without a cache-level the place in the chain decides: `seen` already holds this cache,
        // so the first one followed gets level 2.
        const int level =
            static_cast<int>(cell(*cache / "cache-level").value_or(static_cast<std::uint32_t>(seen.size() + 1)));
        // A cache of unknown size is left out of the list, but the chain is still followed through
        // it.
        if (const std::uint32_t bytes = cell(*cache / "cache-size").value_or(0); bytes > 0)
            caches.push_back({level, bytes, naming <= 1});
        next = cell(*cache / "next-level-cache");
    }
    // The end of the chain is taken as shared even if a single node names it.
    if (!caches.empty())
        caches.back().per_core = false;
    return caches;
}

std::vector<data_cache> c_library_caches()
{
    std::vector<data_cache> caches;
    int level = 1;
    for (int name : {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL4_CACHE_SIZE}) {
        // sysconf gives 0 or -1 for a cache it does not know. The level advances all the same, so
        // a missing L2 does not turn the L3 into level 2.
        if (const long size = sysconf(name); size > 0)
            caches.push_back({level, static_cast<std::uint64_t>(size), true});
        ++level;
    }
    last_level_shared(caches);
    return caches;
}

}  // namespace

std::vector<described_cache> described_caches(const std::string& root)
{
    std::vector<described_cache> found;
    for (int index = 0;; ++index) {
        const std::string folder = root + "sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::error_code error;
        // The index folders are taken to be numbered without gaps: the first one missing ends the
        // list.
        if (!std::filesystem::is_directory(folder, error))
            return found;
        described_cache cache;
        if (const std::optional<std::string> level = word_in(folder + "level"))
            cache.level = number_in<int>(*level);
        cache.type = word_in(folder + "type");
        if (const std::optional<std::string> size = word_in(folder + "size"))
            cache.bytes = cache_bytes(*size);
        if (const std::optional<std::string> shared = word_in(folder + "shared_cpu_list"))
            cache.shared_cpus = parse_cpu_list(*shared);
        found.push_back(std::move(cache));
    }
}

std::vector<data_cache> data_caches(const std::string& root)
{
    // The paths are joined by plain concatenation, so a root such as "/tmp/x" needs its closing
    // slash.
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    if (std::vector<data_cache> described = kernel_data_caches(base); !described.empty())
        return described;
    if (std::vector<data_cache> in_tree = device_tree_caches(base); !in_tree.empty())
        return in_tree;
    // The C library describes the running machine, so it must not answer for any other root.
    return base == "/" ? c_library_caches() : std::vector<data_cache>{};
}

std::size_t last_level_cache(const std::string& root)
{
    std::uint64_t largest = 0;
    // Takes the largest cache, whatever its level.
    for (const data_cache& cache : data_caches(root))
        largest = std::max(largest, cache.bytes);
    return largest > 0 ? static_cast<std::size_t>(largest) : assumed_cache;
}

std::optional<std::string> where_data_lives(const std::vector<data_cache>& caches, std::uint64_t bytes_per_thread,
                                            std::size_t threads)
{
    if (caches.empty())
        return std::nullopt;
    // With four threads of 3 MiB each, a core's own 2 MiB L2 is too small for one thread, while a
    // shared 16 MiB L3 holds all 12 MiB, so the answer is "L3". An exact fit counts as held.
    for (const data_cache& cache : caches)
        if ((cache.per_core ? bytes_per_thread : bytes_per_thread * threads) <= cache.bytes)
            return "L" + std::to_string(cache.level);
    return "memory";
}

bool mem_streams_past_cache(std::uint64_t all_arrays, std::uint64_t last_level,
                            const std::function<std::chrono::steady_clock::duration(bool past_cache)>& one_pass)
{
    // With a last level of 8 MiB, up to 4 MiB gives false and more than 128 MiB gives true, both
    // without calling one_pass; sizes between are timed.
    if (all_arrays <= last_level / 2)
        return false;
    if (all_arrays > mem_arrays_past_any_cache * last_level)
        return true;
    const auto best = [&](bool past_cache) {
        // This pass is not timed: it brings the cache into the state that this kind of store
        // leaves.
        one_pass(past_cache);
        return std::min(one_pass(past_cache), one_pass(past_cache));
    };
    const auto cached = best(false);
    // A tie keeps the cached stores.
    return best(true) < cached;
}

}  // namespace korvanis
