#pragma once

#include <ostream>

#include "kernels.h"
#include "options.h"

namespace korvanis {

// Runs the chosen test, writing result lines to `out` and any failure to `err`;
// returns the exit status (0, or 1 when the run cannot be done).
int run_test(const run_options& options, const kernel_table& kernels, std::ostream& out, std::ostream& err);

}  // namespace korvanis
