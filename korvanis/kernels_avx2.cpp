// Built with -mavx2; nothing here may run before select_kernels has checked the processor.
#include "kernel_bodies.h"

namespace korvanis {
constinit const kernel_table avx2_kernel_table = make_table("AVX2");
}
