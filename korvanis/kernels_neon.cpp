/*
 * Builds the NEON table from the shared bodies, without run-time initialization.
 */
#include "kernel_bodies.h"

namespace korvanis {
constinit const kernel_table neon_kernel_table = make_table("NEON");
}
