#include "cache_size.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace korvanis {
namespace {

constexpr std::size_t assumed_cache = 8 * 1024 * 1024;

std::size_t described_cache()
{
    std::size_t largest = 0;
    for (int index = 0;; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream type_file(folder + "type");
        std::ifstream size_file(folder + "size");
        std::string type;
        std::size_t kilobytes = 0;
        char unit = 0;
        if (!(type_file >> type) || !(size_file >> kilobytes >> unit))
            return largest;
        if (type != "Instruction" && unit == 'K' && kilobytes * 1024 > largest)
            largest = kilobytes * 1024;
    }
}

}  // namespace

std::size_t last_level_cache()
{
    if (const std::size_t described = described_cache(); described > 0)
        return described;
    for (int level : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(level);
        if (size > 0)
            return static_cast<std::size_t>(size);
    }
    return assumed_cache;
}

}  // namespace korvanis
