#pragma once

#include <cstddef>
#include <string>

namespace korvanis {

// Size of the largest data cache the first processor uses, in bytes. The kernel's own
// description comes first (under a hypervisor the processor may report the host's), then
// the device tree, where ARM boards without one keep their caches, then the C library;
// `root` is "/" but for tests, which only the real machine's C library may answer.
std::size_t last_level_cache(const std::string& root = "/");

}  // namespace korvanis
