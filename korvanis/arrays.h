#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvanis {

// Equal arrays in one page-aligned allocation, each a multiple of the kernel granule.
class array_set {
public:
    static std::optional<array_set> allocate(std::size_t count, std::size_t bytes_each);
    array_set(array_set&& other) noexcept;
    array_set& operator=(array_set&&) = delete;
    array_set(const array_set&) = delete;
    ~array_set();

    void* array(std::size_t index) const;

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

}  // namespace korvanis
