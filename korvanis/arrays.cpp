#include "arrays.h"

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

std::size_t round_up(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

std::optional<array_set> array_set::allocate(std::size_t count, std::size_t bytes_each)
{
    const std::size_t stride = bytes_each + array_shift;
    const std::size_t total = round_up(stride * count, huge_page);
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return std::nullopt;
    // Fewer TLB misses on large arrays; ignored where unsupported.
    madvise(base, total, MADV_HUGEPAGE);
    return array_set(base, total, stride);
}

array_set::array_set(void* base, std::size_t total, std::size_t stride)
    : base_(base), total_(total), stride_(stride)
{
}

array_set::array_set(array_set&& other) noexcept
    : base_(other.base_), total_(other.total_), stride_(other.stride_)
{
    other.base_ = nullptr;
}

array_set::~array_set()
{
    if (base_ != nullptr)
        munmap(base_, total_);
}

void* array_set::array(std::size_t index) const
{
    return static_cast<char*>(base_) + index * stride_;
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
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

}  // namespace korvanis
