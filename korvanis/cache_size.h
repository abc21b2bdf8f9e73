#pragma once

#include <cstddef>

namespace korvanis {

// Size of the largest data cache the first processor uses, in bytes. The kernel's own
// description comes first: under a hypervisor the processor may report the host's.
std::size_t last_level_cache();

}  // namespace korvanis
