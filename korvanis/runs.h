#pragma once

#include <ostream>

#include "kernels.h"
#include "options.h"
#include "output.h"

namespace korvanis {

// Runs the chosen test, writing result lines to `out` and any failure to `err`;
// returns the exit status (0, 1 when the run cannot be done or its results cannot be written, 2
// when the system does not give the pages asked for).
int run_test(const run_options& options, const kernel_table& kernels, checked_output& out, std::ostream& err);

}  // namespace korvanis
