/*
 * Builds the SSE2 table from the shared bodies, without run-time initialization.
 */
#include "kernel_bodies.h"

namespace korvanis {
constinit const kernel_table sse2_kernel_table = make_table("SSE2");
}
