// Included once per kernel set by the kernels_<set>.cpp files; everything here has internal
// linkage so that the builds for different instruction sets never merge.
// Only intrinsics and fixed-width integer headers may be included: an inline function
// of the standard library compiled here could replace the baseline copy at link time.
// KORVANIS_GENERIC_KERNELS selects plain elements in place of vectors, for any processor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.h"

#if defined(KORVANIS_GENERIC_KERNELS)
#elif defined(__x86_64__)
#include <immintrin.h>
#elif !defined(__aarch64__)
#error "vector kernels exist for x86-64 and aarch64 only; other processors build the generic set"
#endif

namespace {

#if defined(KORVANIS_GENERIC_KERNELS)

// Each "vector" is one element; the compiler vectorises the unrolled loops for its target.
template <class Element>
using vector_of = Element;
constexpr std::size_t vector_bytes = 8;
constexpr bool stores_past_cache = false;

inline void finish_stores() {}

#else

#if defined(__AVX512F__)
constexpr std::size_t vector_bytes = 64;
#elif defined(__AVX2__)
constexpr std::size_t vector_bytes = 32;
#else
constexpr std::size_t vector_bytes = 16;
#endif

// may_alias: the arrays are also written element by element when they are filled.
template <class Element>
struct lanes {
    typedef Element vector __attribute__((vector_size(vector_bytes), may_alias));
};

template <class Element>
using vector_of = typename lanes<Element>::vector;
constexpr bool stores_past_cache = true;

#if defined(__x86_64__)

#if defined(__AVX512F__)
using raw_vector = __m512i;
inline void stream_store(void* to, raw_vector value) { _mm512_stream_si512(static_cast<raw_vector*>(to), value); }
#elif defined(__AVX2__)
using raw_vector = __m256i;
inline void stream_store(void* to, raw_vector value) { _mm256_stream_si256(static_cast<raw_vector*>(to), value); }
#else
using raw_vector = __m128i;
inline void stream_store(void* to, raw_vector value) { _mm_stream_si128(static_cast<raw_vector*>(to), value); }
#endif

template <class Vector>
inline void put_pair_past_cache(Vector* to, Vector first, Vector second)
{
    stream_store(to, (raw_vector)first);
    stream_store(to + 1, (raw_vector)second);
}

inline void finish_stores() { _mm_sfence(); }

#else  // aarch64: Advanced SIMD is part of the architecture.

struct alignas(32) vector_pair {
    std::uint64_t words[4];
};

// STNP stores two registers with a hint that the line will not be read again soon.
template <class Vector>
inline void put_pair_past_cache(Vector* to, Vector first, Vector second)
{
    __asm__ __volatile__("stnp %q1, %q2, %0" : "=Q"(*reinterpret_cast<vector_pair*>(to)) : "w"(first), "w"(second));
}

// Non-temporal stores are ordered by the same barriers as any other store here.
inline void finish_stores() {}

#endif
#endif

constexpr std::size_t unroll = 8;
static_assert(korvanis::kernel_granule % (unroll * vector_bytes) == 0);

// Makes the compiler assume memory changed, so every pass really loads and stores.
inline void memory_barrier() { __asm__ __volatile__("" ::: "memory"); }

template <class Element>
std::size_t vector_count(std::size_t bytes)
{
    return bytes / sizeof(vector_of<Element>);
}

template <bool NonTemporal, class Vector>
inline void put_pair(Vector* to, Vector first, Vector second)
{
    if constexpr (NonTemporal && stores_past_cache) {
        put_pair_past_cache(to, first, second);
    } else {
        to[0] = first;
        to[1] = second;
    }
}

template <class Element, bool NonTemporal>
void write_block(void* block, std::size_t bytes, std::uint64_t passes)
{
    using Vector = vector_of<Element>;
    Vector* to = static_cast<Vector*>(block);
    const std::size_t count = vector_count<Element>(bytes);
    const Vector value = Vector{} + 1;
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < count; i += unroll) {
            put_pair<NonTemporal>(to + i, value, value);
            put_pair<NonTemporal>(to + i + 2, value, value);
            put_pair<NonTemporal>(to + i + 4, value, value);
            put_pair<NonTemporal>(to + i + 6, value, value);
        }
        memory_barrier();
    }
    if constexpr (NonTemporal)
        finish_stores();
}

template <class Element, class Vector>
double sum_of_lanes(Vector total)
{
    if constexpr (sizeof(Vector) == sizeof(Element)) {
        return static_cast<double>(total);
    } else {
        double sum = 0;
        for (std::size_t lane = 0; lane < sizeof(Vector) / sizeof(Element); ++lane)
            sum += static_cast<double>(total[lane]);
        return sum;
    }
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
    return sum_of_lanes<Element>(((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)));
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
            put_pair<NonTemporal>(to + i, combine(left, right, i), combine(left, right, i + 1));
            put_pair<NonTemporal>(to + i + 2, combine(left, right, i + 2), combine(left, right, i + 3));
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
    return {name, stores_past_cache, element_set<std::uint32_t>, element_set<double>};
}

}  // namespace
