/*
 * Runs read/write mixes chunk by chunk over four arrays and predicts their results. Each array is
 * filled with a constant; a pass picks its kernels by the mix's read and write counts, and the two
 * prediction functions derive from the same constants what a holds afterwards and what the reads
 * sum to. The predictions hold only for arrays filled beforehand.
 */
#include "mix.h"

#include <algorithm>

#include "arrays.h"

namespace korvanis {
namespace {

constexpr double b_value = 1, c_value = 3, d_value = 5;

void* at(void* array, std::size_t offset) { return static_cast<char*>(array) + offset; }

}  // namespace

void fill_for_mix(const mix_arrays_of& arrays, std::size_t bytes)
{
    fill(arrays.a, bytes, true, 0);
    fill(arrays.b, bytes, true, b_value);
    fill(arrays.c, bytes, true, c_value);
    fill(arrays.d, bytes, true, d_value);
}

double mix_leaves(const mix& chosen)
{
    if (chosen.writes == 0)
        return 0;
    if (chosen.reads == 0)
        return 1;  // the write kernel's value
    // Two and three reads both run add, leaving 1 + 3 = 4; the third read is only summed.
    return chosen.reads == 1 ? b_value : b_value + c_value;
}

double mix_sum_per_pass(const mix& chosen, std::size_t bytes)
{
    // For 4096 bytes that is 512 elements: reads only sum to 512, 3 to 1 to 2560.
    const double elements = static_cast<double>(bytes / sizeof(double));
    if (chosen.writes == 0)
        return elements * b_value;
    return chosen.reads == 3 ? elements * d_value : 0;
}

double mix_pass(const mix& chosen, bool non_temporal, const element_kernels& kernels, const mix_arrays_of& arrays,
                std::size_t bytes, std::size_t chunk, const std::function<void(std::size_t moved)>& after_chunk)
{
    const stream_kernels& streams = non_temporal ? kernels.non_temporal : kernels.cached;
    const write_kernel write = non_temporal ? kernels.write_non_temporal : kernels.write;
    double sum = 0;
    for (std::size_t offset = 0; offset < bytes; offset += chunk) {
        // The last chunk may be shorter. Kernels take multiples of kernel_granule, so `bytes` and
        // `chunk` must both be such multiples.
        const std::size_t length = std::min(chunk, bytes - offset);
        if (chosen.writes == 0)
            sum += kernels.read(at(arrays.b, offset), length, 1);
        else if (chosen.reads == 0)
            write(at(arrays.a, offset), length, 1);
        else if (chosen.reads == 1)
            streams.copy(at(arrays.a, offset), at(arrays.b, offset), nullptr, length, 1);
        else {
            streams.add(at(arrays.a, offset), at(arrays.b, offset), at(arrays.c, offset), length, 1);
            if (chosen.reads == 3)
                sum += kernels.read(at(arrays.d, offset), length, 1);
        }
        if (after_chunk)
            after_chunk((chosen.reads + chosen.writes) * length);
    }
    return sum;
}

}  // namespace korvanis
