// The instruction sets the bulk paths are built for, and which of them this
// processor runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace korlix {

// In order of width. `portable` is plain C++ and runs anywhere; on x86-64,
// SSE2 is always there, AVX2 and AVX-512 (F and BW) are chosen at run time.
enum class simd_level : std::uint8_t { portable, sse2, avx2, avx512 };

inline constexpr simd_level all_simd_levels[] = {simd_level::portable, simd_level::sse2, simd_level::avx2,
                                                 simd_level::avx512};

// True when this build has the level and this processor (and its operating
// system) can run it.
bool simd_level_supported(simd_level level) noexcept;

// The widest supported level, up to the one the build names as the widest
// the programs may use (KORLIX_WIDEST_SIMD).
simd_level best_simd_level() noexcept;

std::string_view simd_level_name(simd_level level) noexcept;

}  // namespace korlix
