/*
 * Finds out at run time which vector instruction levels the processor and operating system can
 * run, and picks one. The choice goes through the support check, which answers portable and SSE2
 * from the build alone and probes the hardware just for AVX2 and AVX-512. The probe runs anew on
 * each call, while the chosen level is worked out once and kept.
 */
#include "extract/simd_level.hpp"

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_AMD64))
#include <immintrin.h>
#include <intrin.h>
#define KORLIX_CPUID_MSVC 1
#endif

namespace korlix {

namespace {

#if defined(KORLIX_CPUID_MSVC)

// CPUID leaf 7 and the register state the operating system saves (XCR0).
bool cpu_has(simd_level level) noexcept {
    int leaf1[4] = {};
    int leaf7[4] = {};
    __cpuid(leaf1, 1);
    __cpuidex(leaf7, 7, 0);
    // The bit 27 test (OSXSAVE) must come first, since _xgetbv faults where the system has not
    // enabled it. Mask 0x6 asks for saved XMM and YMM state.
    const bool os_saves_avx = (leaf1[2] & (1 << 27)) != 0 && (_xgetbv(0) & 0x6) == 0x6;
    const bool bmi = (leaf7[1] & (1 << 3)) != 0 && (leaf7[1] & (1 << 8)) != 0;
    const bool popcnt = (leaf1[2] & (1 << 23)) != 0;
    const bool avx2 = os_saves_avx && bmi && popcnt && (leaf7[1] & (1 << 5)) != 0;
    if (level == simd_level::avx2) return avx2;
    // 0xe6 adds the mask registers and both parts of the ZMM state to 0x6.
    const bool os_saves_avx512 = os_saves_avx && (_xgetbv(0) & 0xe6) == 0xe6;
    return avx2 && os_saves_avx512 && (leaf7[1] & (1 << 16)) != 0 && (leaf7[1] & (1 << 30)) != 0;
}

#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// The compiler's run-time check also asks whether the operating system
// saves the wider registers.
bool cpu_has(simd_level level) noexcept {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    if (level == simd_level::avx2) return avx2;
    return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#endif

}  // namespace

bool simd_level_supported(simd_level level) noexcept {
    switch (level) {
    case simd_level::portable: return true;
#if defined(KORLIX_BULK_X86)
    case simd_level::sse2: return true;
    case simd_level::avx2:
    case simd_level::avx512: return cpu_has(level);
#endif
    // Without KORLIX_BULK_X86 the x86 levels land here too, whatever the processor can do.
    default: return false;
    }
}

#ifndef KORLIX_WIDEST_SIMD
#define KORLIX_WIDEST_SIMD 3
#endif

simd_level best_simd_level() noexcept {
    static const simd_level best = [] {
        simd_level widest = simd_level::portable;
        for (const simd_level level : all_simd_levels) {
            // The last level that passes wins, so all_simd_levels must run from narrowest to
            // widest.
            if (static_cast<int>(level) <= KORLIX_WIDEST_SIMD && simd_level_supported(level)) widest = level;
        }
        return widest;
    }();
    return best;
}

std::string_view simd_level_name(simd_level level) noexcept {
    switch (level) {
    case simd_level::portable: return "portable";
    case simd_level::sse2: return "SSE2";
    case simd_level::avx2: return "AVX2";
    case simd_level::avx512: return "AVX-512";
    }
    return "?";
}

}  // namespace korlix
