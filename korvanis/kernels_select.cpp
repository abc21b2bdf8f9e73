/*
 * Puts the kernel tables this processor can run into a list, fastest first, and picks one from it.
 * usable_kernels asks the processor, and for AVX-512 the system too, before it adds such a table.
 * select_kernels takes the front of that list or looks a forced name up in it, so a set the
 * machine cannot run is refused by name.
 */
#include "kernels.h"

#include <algorithm>
#include <cctype>

#include "output.h"

namespace korvanis {
namespace {

bool same_name(const std::string& wanted, const char* name)
{
    const std::string given(name);
    // Both ends of both ranges are given, so a name of another length does not match: "avx" is not
    // AVX2.
    return std::equal(wanted.begin(), wanted.end(), given.begin(), given.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

#if defined(KORVANIS_X86_KERNELS)
// The processor's AVX-512F is of no use unless the system saves and restores the opmask and
// all of every ZMM register (XCR0 bits 5 to 7, beside SSE and AVX state in bits 1 and 2).
bool system_enables_avx512()
{
    if (!__builtin_cpu_supports("avx512f"))
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    constexpr unsigned osxsave = 1u << 27;
    // XGETBV is an illegal instruction unless the system has set OSXSAVE, so this test has to come
    // before it.
    if ((ecx & osxsave) == 0)
        return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned avx512_state = 0xe6;
    return (low & avx512_state) == avx512_state;
}
#endif

}  // namespace

std::vector<const kernel_table*> usable_kernels()
{
    std::vector<const kernel_table*> sets;
#if defined(KORVANIS_X86_KERNELS)
    __builtin_cpu_init();
    if (system_enables_avx512())
        sets.push_back(&avx512_kernel_table);
    if (__builtin_cpu_supports("avx2"))
        sets.push_back(&avx2_kernel_table);
    sets.push_back(&sse2_kernel_table);
#endif
#if defined(KORVANIS_NEON_KERNELS)
    sets.push_back(&neon_kernel_table);
#endif
    sets.push_back(&generic_kernel_table);
    return sets;
}

std::variant<const kernel_table*, std::string> select_kernels(const char* forced)
{
    const std::vector<const kernel_table*> sets = usable_kernels();
    if (forced == nullptr || *forced == '\0')
        return sets.front();
    std::string names;
    for (const kernel_table* set : sets) {
        if (same_name(forced, set->name))
            return set;
        // A match returns before this, so the list is whole when the error uses it; three sets
        // read "A, B or C".
        names += (names.empty() ? "" : set == sets.back() ? " or " : ", ") + std::string(set->name);
    }
    return "KORVANIS_KERNELS='" + escaped(forced) + "' names no kernel set this processor can run; expected " + names;
}

}  // namespace korvanis
