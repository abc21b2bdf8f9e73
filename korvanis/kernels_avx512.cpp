// Built with -mavx512f; nothing here may run before select_kernels has checked the processor
// and the system.
#include "kernel_bodies.h"

namespace korvanis {
constinit const kernel_table avx512_kernel_table = make_table("AVX512");
}
