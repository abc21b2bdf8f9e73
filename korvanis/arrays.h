#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

// The pages the arrays are asked to sit on: transparent huge pages where the system gives them
// (the default), or, as --pages chooses, base pages only or huge pages that the system must offer.
enum class page_choice { transparent_huge, small, huge };

// Equal arrays in one huge-page-aligned allocation, each a multiple of the kernel granule.
class array_set {
public:
    static std::optional<array_set> allocate(std::size_t count, std::size_t bytes_each,
                                             page_choice pages = page_choice::transparent_huge);
    array_set(array_set&& other) noexcept;
    array_set& operator=(array_set&&) = delete;
    array_set(const array_set&) = delete;
    ~array_set();

    void* array(std::size_t index) const;
    const void* start() const { return base_; }
    std::size_t mapped_bytes() const { return total_; }

private:
    array_set(void* base, std::size_t total, std::size_t stride);
    void* base_;
    std::size_t total_;
    std::size_t stride_;
};

// Sets every element (32-bit unsigned, or double) of `array` to `value`.
void fill(void* array, std::size_t bytes, bool floating, double value);
// Whether every element of `array` equals `value`.
bool holds_only(const void* array, std::size_t bytes, bool floating, double value);

// What the system can still hand out without swapping, in bytes; 0 when unknown.
std::uint64_t available_memory();

// What the kernel gave some of this process's memory: its bytes, and how many of them sit on
// huge pages (the AnonHugePages of the mappings that hold them, each mapping counted once).
struct page_record {
    std::uint64_t bytes = 0;
    std::uint64_t huge_bytes = 0;
};
struct memory_range {
    const void* start;
    std::size_t bytes;
};
// From the text of /proc/self/smaps.
page_record pages_of(std::string_view smaps, const std::vector<memory_range>& ranges);
page_record pages_of(const std::vector<memory_range>& ranges);

// Why `pages` cannot be had on this system, from the text of
// /sys/kernel/mm/transparent_hugepage/enabled (empty when the file is missing), the huge page's
// bytes (hpage_pmd_size, 0 when unknown) and the base page's; empty when it can.
std::string pages_unavailable(page_choice pages, std::string_view enabled, std::uint64_t huge_page_bytes,
                              std::uint64_t base_page_bytes);
// The same for this system.
std::string pages_unavailable(page_choice pages);

}  // namespace korvanis
