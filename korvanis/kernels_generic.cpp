/*
 * Builds the portable table; the macro comes first so the shared bodies see it.
 */
#define KORVANIS_GENERIC_KERNELS
#include "kernel_bodies.h"

namespace korvanis {
constinit const kernel_table generic_kernel_table = make_table("generic");
}
