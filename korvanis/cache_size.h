#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvanis {

// One cache of the first CPU as the kernel describes it (sys/devices/system/cpu/cpu0/cache/index*);
// what its files do not say is empty.
struct described_cache {
    std::optional<int> level;
    std::optional<std::string> type;  // Data, Instruction or Unified
    std::optional<std::uint64_t> bytes;
    std::vector<int> shared_cpus;  // shared_cpu_list; empty when unreadable
};

std::vector<described_cache> described_caches(const std::string& root);

// A cache that holds data, and whether it is one core's own (shared by that core's threads at most)
// or shared between cores.
struct data_cache {
    int level;
    std::uint64_t bytes;
    bool per_core;

    friend bool operator==(const data_cache&, const data_cache&) = default;
};

// The data caches of the first CPU, lowest level first. The kernel's description comes first (under
// a hypervisor the processor may report the host's), then the device tree, where ARM boards without
// one keep their caches, then the C library; empty when none of them says. Where the source does not
// say which caches cores share, the last level is taken as shared and the others as each core's own.
// `root` is "/" but for tests, which only the real machine's C library may answer.
std::vector<data_cache> data_caches(const std::string& root = "/");

// Size of the largest of data_caches in bytes, 8 Mb where none is known.
std::size_t last_level_cache(const std::string& root = "/");

// Where data of `bytes_per_thread` on each of `threads` threads lives: "L1", "L2" ... for the
// lowest level that holds it, all threads' bytes counted against a shared cache and one thread's
// against a core's own, else "memory"; nothing when no cache is known.
std::optional<std::string> where_data_lives(const std::vector<data_cache>& caches, std::uint64_t bytes_per_thread,
                                            std::size_t threads);

// The mem kernels' arrays of all workers together, beside the last-level cache: at most half of
// it, cached stores win; beyond this many times it no machine's caches hold them and stores past
// the cache win; between, a hypervisor may give each core a share of the host's cache of its own
// whatever /sys describes, so both kinds are timed.
constexpr std::uint64_t mem_arrays_past_any_cache = 16;

// Whether a mem kernel over `all_arrays` bytes streams past the cache, given one timed pass of
// it with either kind of store: of three passes of each kind, the best after the first, since a
// pass of one kind leaves the cache as the other would not.
bool mem_streams_past_cache(std::uint64_t all_arrays, std::uint64_t last_level,
                            const std::function<std::chrono::steady_clock::duration(bool past_cache)>& one_pass);

}  // namespace korvanis
