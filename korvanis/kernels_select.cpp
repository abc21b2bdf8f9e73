#include "kernels.h"

#include <cstdlib>
#include <string_view>

namespace korvanis {

const kernel_table& select_kernels()
{
    const char* forced = std::getenv("KORVANIS_KERNELS");
    if (forced != nullptr && std::string_view(forced) == "sse2")
        return sse2_kernel_table;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return avx2_kernel_table;
    return sse2_kernel_table;
}

}  // namespace korvanis
