// Included once per instruction set by the kernels_<isa>.cpp files; everything here has
// internal linkage so that the builds for different instruction sets never merge.
// Only intrinsics and fixed-width integer headers may be included: an inline function
// of the standard library compiled here could replace the baseline copy at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "kernels.h"

namespace {

#if defined(__AVX2__)
constexpr std::size_t vector_bytes = 32;
using raw_vector = __m256i;
inline void stream_store(void* to, raw_vector value) { _mm256_stream_si256(static_cast<raw_vector*>(to), value); }
#else
constexpr std::size_t vector_bytes = 16;
using raw_vector = __m128i;
inline void stream_store(void* to, raw_vector value) { _mm_stream_si128(static_cast<raw_vector*>(to), value); }
#endif

// may_alias: the arrays are also written element by element when they are filled.
template <class Element>
struct lanes {
    typedef Element vector __attribute__((vector_size(vector_bytes), may_alias));
};

constexpr std::size_t unroll = 8;
static_assert(korvanis::kernel_granule % (unroll * vector_bytes) == 0);

// Makes the compiler assume memory changed, so every pass really loads and stores.
inline void memory_barrier() { __asm__ __volatile__("" ::: "memory"); }

template <class Element>
using vector_of = typename lanes<Element>::vector;

template <class Element>
std::size_t vector_count(std::size_t bytes)
{
    return bytes / sizeof(vector_of<Element>);
}

template <bool NonTemporal, class Vector>
inline void put(Vector* to, Vector value)
{
    if constexpr (NonTemporal)
        stream_store(to, (raw_vector)value);
    else
        *to = value;
}

inline void finish_stores() { _mm_sfence(); }

template <class Element, bool NonTemporal>
void write_block(void* block, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    Vector* to = static_cast<Vector*>(block);
    const std::size_t count = vector_count<Element>(bytes);
    const Vector value = Vector{} + 1;
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < count; i += unroll) {
            put<NonTemporal>(to + i, value);
            put<NonTemporal>(to + i + 1, value);
            put<NonTemporal>(to + i + 2, value);
            put<NonTemporal>(to + i + 3, value);
            put<NonTemporal>(to + i + 4, value);
            put<NonTemporal>(to + i + 5, value);
            put<NonTemporal>(to + i + 6, value);
            put<NonTemporal>(to + i + 7, value);
        }
        memory_barrier();
    }
    if constexpr (NonTemporal)
        finish_stores();
}

// Eight independent sums hide the latency of the vector adds behind the loads.
template <class Element>
double read_block(const void* block, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    const Vector* from = static_cast<const Vector*>(block);
    const std::size_t count = vector_count<Element>(bytes);
    Vector s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{}, s7{};
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < count; i += unroll) {
            s0 += from[i];
            s1 += from[i + 1];
            s2 += from[i + 2];
            s3 += from[i + 3];
            s4 += from[i + 4];
            s5 += from[i + 5];
            s6 += from[i + 6];
            s7 += from[i + 7];
        }
        memory_barrier();
    }
    const Vector total = ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
    double sum = 0;
    for (std::size_t lane = 0; lane < sizeof(Vector) / sizeof(Element); ++lane)
        sum += static_cast<double>(total[lane]);
    return sum;
}

template <class Element, bool NonTemporal, class Combine>
void stream(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes, Combine combine)
{
    using Vector = vector_of<Element>;
    Vector* to = static_cast<Vector*>(a);
    const Vector* left = static_cast<const Vector*>(b);
    const Vector* right = static_cast<const Vector*>(c);
    const std::size_t count = vector_count<Element>(bytes);
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < count; i += 4) {
            put<NonTemporal>(to + i, combine(left, right, i));
            put<NonTemporal>(to + i + 1, combine(left, right, i + 1));
            put<NonTemporal>(to + i + 2, combine(left, right, i + 2));
            put<NonTemporal>(to + i + 3, combine(left, right, i + 3));
        }
        memory_barrier();
    }
    if constexpr (NonTemporal)
        finish_stores();
}

constexpr int scale_factor = 3;

template <class Element, bool NonTemporal>
void copy(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    stream<Element, NonTemporal>(a, b, c, bytes, passes, [](const Vector* x, const Vector*, std::size_t i) { return x[i]; });
}

template <class Element, bool NonTemporal>
void scale(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    stream<Element, NonTemporal>(a, b, c, bytes, passes,
                                 [](const Vector* x, const Vector*, std::size_t i) { return x[i] * scale_factor; });
}

template <class Element, bool NonTemporal>
void add(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    stream<Element, NonTemporal>(a, b, c, bytes, passes,
                                 [](const Vector* x, const Vector* y, std::size_t i) { return x[i] + y[i]; });
}

template <class Element, bool NonTemporal>
void triad(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    stream<Element, NonTemporal>(a, b, c, bytes, passes,
                                 [](const Vector* x, const Vector* y, std::size_t i) { return x[i] + y[i] * scale_factor; });
}

template <class Element, bool NonTemporal>
constexpr korvanis::stream_kernels stream_set{copy<Element, NonTemporal>, scale<Element, NonTemporal>,
                                              add<Element, NonTemporal>, triad<Element, NonTemporal>};

template <class Element>
constexpr korvanis::element_kernels element_set{write_block<Element, false>, write_block<Element, true>, read_block<Element>,
                                                stream_set<Element, false>, stream_set<Element, true>};

constexpr korvanis::kernel_table make_table(const char* name)
{
    return {name, element_set<std::uint32_t>, element_set<double>};
}

}  // namespace
