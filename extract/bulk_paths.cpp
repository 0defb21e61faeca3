/*
 * Picks the table of bulk paths for an instruction set; without KORLIX_BULK_X86, every level gets
 * the portable one.
 */
#include "extract/bulk_paths.hpp"

namespace korlix {

const bulk_paths& bulk_paths_for(simd_level level) noexcept {
    switch (level) {
#if defined(KORLIX_BULK_X86)
    case simd_level::sse2: return sse2_bulk_paths();
    case simd_level::avx2: return avx2_bulk_paths();
    case simd_level::avx512: return avx512_bulk_paths();
#endif
    default: return portable_bulk_paths();
    }
}

}  // namespace korlix
