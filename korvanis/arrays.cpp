/*
 * Maps equal arrays in one region of memory, fills and checks them, and reports how much memory
 * the system has and which pages it gave. The array_set that allocate returns owns the mapping,
 * and its destructor unmaps it. The page choice is passed on as advice that the kernel may not
 * follow, so pages_of reads from smaps what was really given, while pages_unavailable tells
 * whether a choice can be met at all. Both of these have one overload that works on values passed
 * in and one that fetches them from the running system.
 */
#include "arrays.h"

#include "kernels.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace korvanis {
namespace {

constexpr std::size_t huge_page = 2 * 1024 * 1024;
// Arrays that start at the same offset within a page make loads of one stream wait on
// stores of another to the same low address bits; a small shift per array avoids that.
constexpr std::size_t array_shift = 4096 + 256;

// Works for any step above zero, not just powers of two: 5000 with a step of 4096 gives 8192, and
// 4096 stays 4096. The sum must not overflow.
std::size_t round_up(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

template <class Element>
void fill_with(void* array, std::size_t bytes, Element value)
{
    auto* elements = static_cast<Element*>(array);
    // The count is rounded down, so a tail shorter than one Element stays unwritten.
    for (std::size_t i = 0; i < bytes / sizeof(Element); ++i)
        elements[i] = value;
}

// Compares bit patterns without an early exit, in sixteen-byte vectors with four independent
// accumulators: the check then reads as fast as a read kernel, a small part of a test's time.
// Callers pass whole granules. may_alias: doubles are read through it as bits.
template <class Bits>
bool only(const void* array, std::size_t bytes, Bits value)
{
    typedef Bits vector __attribute__((vector_size(16), may_alias));
    // Each turn of the loop reads four vectors, 64 bytes, with no end check in between; if a
    // granule were not a multiple of that, the last turn would read past the array.
    static_assert(kernel_granule % (4 * sizeof(vector)) == 0);
    const auto* vectors = static_cast<const vector*>(array);
    // Adding a scalar to a zero vector copies it into each lane: two lanes for 64-bit patterns,
    // four for 32-bit ones.
    const vector pattern = vector{} + value;
    vector wrong0{}, wrong1{}, wrong2{}, wrong3{};
    for (std::size_t i = 0; i < bytes / sizeof(vector); i += 4) {
        // XOR leaves zero where the bits match and OR keeps each difference found, so a single
        // wrong element still shows after the loop.
        wrong0 |= vectors[i] ^ pattern;
        wrong1 |= vectors[i + 1] ^ pattern;
        wrong2 |= vectors[i + 2] ^ pattern;
        wrong3 |= vectors[i + 3] ^ pattern;
    }
    const vector wrong = (wrong0 | wrong1) | (wrong2 | wrong3);
    for (std::size_t lane = 0; lane < sizeof(vector) / sizeof(Bits); ++lane)
        if (wrong[lane] != 0)
            return false;
    return true;
}

}  // namespace

std::optional<array_set> array_set::allocate(std::size_t count, std::size_t bytes_each, page_choice pages)
{
    // For arrays of whole 4096-byte pages, each starts 256 bytes further into its page than the
    // one before, and the offsets repeat after sixteen arrays.
    const std::size_t stride = bytes_each + array_shift;
    const std::size_t total = round_up(stride * count, huge_page);
    // One huge page more than needed, so that the arrays can start on a huge-page boundary.
    void* mapped = mmap(nullptr, total + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    const std::size_t start = reinterpret_cast<std::uintptr_t>(mapped);
    // A mapping that starts at 3 MiB has a head of 1 MiB: the arrays begin at 4 MiB. An aligned
    // mapping has no head, and munmap refuses a length of zero, hence the test.
    const std::size_t head = round_up(start, huge_page) - start;
    if (head > 0)
        munmap(mapped, head);
    // The head is smaller than a huge page, so this length is above zero. What stays mapped is
    // exactly `total` bytes from `base`, the range the destructor unmaps.
    munmap(static_cast<char*>(mapped) + head + total, huge_page - head);
    void* base = static_cast<char*>(mapped) + head;
    // Fewer TLB misses on large arrays; ignored where unsupported. Base pages only when asked,
    // so that the cost of those misses can be seen.
    madvise(base, total, pages == page_choice::small ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
    return array_set(base, total, stride);
}

array_set::array_set(void* base, std::size_t total, std::size_t stride) : base_(base), total_(total), stride_(stride) {}

array_set::array_set(array_set&& other) noexcept : base_(other.base_), total_(other.total_), stride_(other.stride_)
{
    // Leaves one owner. allocate's own return moves a temporary into the optional, and without
    // this line that temporary's destructor would unmap the arrays just handed out.
    other.base_ = nullptr;
}

array_set::~array_set()
{
    if (base_ != nullptr)
        munmap(base_, total_);
}

// The index is not checked, and the set does not keep its count: it must be below the one given to
// allocate.
void* array_set::array(std::size_t index) const { return static_cast<char*>(base_) + index * stride_; }

void fill(void* array, std::size_t bytes, bool floating, double value)
{
    // The integer case drops any fraction of `value`, which must fit in 32 unsigned bits.
    // holds_only converts in the same way, so both mean the same pattern.
    if (floating)
        fill_with<double>(array, bytes, value);
    else
        fill_with<std::uint32_t>(array, bytes, static_cast<std::uint32_t>(value));
}

bool holds_only(const void* array, std::size_t bytes, bool floating, double value)
{
    // Doubles are compared as bits, so 0.0 and -0.0 count as different, and a NaN matches a NaN of
    // the same pattern.
    return floating ? only(array, bytes, std::bit_cast<std::uint64_t>(value))
                    : only(array, bytes, static_cast<std::uint32_t>(value));
}

std::uint64_t available_memory()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kilobytes = 0;
        if (fields >> key >> kilobytes && key == "MemAvailable:")
            return kilobytes * 1024;
    }
    // Without a MemAvailable line this counts all physical memory, in use or not. sysconf returns
    // -1 when it cannot tell, which the signed comparisons catch before the casts.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

page_record pages_of(std::string_view smaps, const std::vector<memory_range>& ranges)
{
    page_record found;
    for (const memory_range& range : ranges)
        found.bytes += range.bytes;
    bool inside = false;  // the mapping of the lines read holds some of the ranges
    std::size_t at = 0;
    while (at < smaps.size()) {
        // The last line may lack a newline: find then gives npos, and the minimum turns that into
        // the end of the text.
        const std::size_t end = std::min(smaps.find('\n', at), smaps.size());
        const std::string_view line = smaps.substr(at, end - at);
        at = end + 1;
        std::uintptr_t low = 0, high = 0;
        const auto dash = std::from_chars(line.data(), line.data() + line.size(), low, 16);
        // A mapping's header begins with "low-high " in hexadecimal. The start of "AnonHugePages:"
        // also parses, as the digit A, but no dash follows, so it is not taken for a header.
        if (dash.ec == std::errc() && dash.ptr < line.data() + line.size() && *dash.ptr == '-') {
            const auto after = std::from_chars(dash.ptr + 1, line.data() + line.size(), high, 16);
            if (after.ec == std::errc() && after.ptr < line.data() + line.size() && *after.ptr == ' ') {
                inside = false;
                for (const memory_range& range : ranges) {
                    const auto start = reinterpret_cast<std::uintptr_t>(range.start);
                    // Half-open ranges overlap when each starts before the other ends: a mapping
                    // 1000-3000 holds part of a range 2800-3800, but nothing of one that starts at
                    // 3000.
                    inside |= start < high && start + range.bytes > low;
                }
                continue;
            }
        }
        constexpr std::string_view huge = "AnonHugePages:";
        if (inside && line.substr(0, huge.size()) == huge) {
            std::string_view number = line.substr(huge.size());
            // from_chars does not skip the spaces that align the numbers.
            number.remove_prefix(std::min(number.find_first_not_of(' '), number.size()));
            std::uint64_t kilobytes = 0;
            if (std::from_chars(number.data(), number.data() + number.size(), kilobytes).ec == std::errc())
                found.huge_bytes += kilobytes * 1024;
        }
    }
    // A mapping can be larger than the ranges in it: with 6 MiB on huge pages around a range of 4
    // MiB, 4 MiB is reported.
    found.huge_bytes = std::min(found.huge_bytes, found.bytes);
    return found;
}

page_record pages_of(const std::vector<memory_range>& ranges)
{
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream text;
    text << smaps.rdbuf();
    return pages_of(text.str(), ranges);
}

std::string pages_unavailable(page_choice pages, std::string_view enabled, std::uint64_t huge_page_bytes,
                              std::uint64_t base_page_bytes)
{
    if (pages == page_choice::small && base_page_bytes != 4096)
        return "--pages 4k: this system's pages are " + std::to_string(base_page_bytes / 1024) + " Kb, not 4 Kb";
    if (pages != page_choice::huge)
        return {};
    // The file lists every mode and brackets the active one, as in "always [madvise] never", so
    // the brackets must be part of the search.
    if (enabled.empty() || enabled.find("[never]") != std::string_view::npos)
        return "--pages 2m: this system gives programs no transparent huge pages (" +
               std::string(enabled.empty() ? "no /sys/kernel/mm/transparent_hugepage/enabled"
                                           : "[never] in /sys/kernel/mm/transparent_hugepage/enabled") +
               ")";
    // A size of 0 means unknown and does not rule huge pages out.
    if (huge_page_bytes != 0 && huge_page_bytes != huge_page)
        return "--pages 2m: this system's huge pages are " + std::to_string(huge_page_bytes / 1024) + " Kb, not 2 Mb";
    return {};
}

std::string pages_unavailable(page_choice pages)
{
    const auto first_line = [](const char* path) {
        std::ifstream file(path);
        std::string line;
        std::getline(file, line);
        return line;
    };
    // A missing file gives an empty line, from which from_chars reads nothing, so huge_bytes stays
    // 0.
    const std::string huge = first_line("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::uint64_t huge_bytes = 0;
    std::from_chars(huge.data(), huge.data() + huge.size(), huge_bytes);
    const long base = sysconf(_SC_PAGESIZE);
    return pages_unavailable(pages, first_line("/sys/kernel/mm/transparent_hugepage/enabled"), huge_bytes,
                             base > 0 ? static_cast<std::uint64_t>(base) : 0);
}

}  // namespace korvanis
