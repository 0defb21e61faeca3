// The bulk paths with SSE2, which every x86-64 processor has.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "extract/bulk_paths.hpp"
#include "extract/regular_data_line.hpp"
#include "extract/pair_lanes.inl"

namespace korlix {
namespace {

// Gives the shared bulk-path templates their SSE2 operations, on 64 bytes at a time held as four
// 16-byte registers. Text is loaded into a bytes64, compared register by register, and the results
// are packed by bits() into one 64-bit mask whose bit i stands for byte i. Two methods skip the
// masks and work on the text directly: fits_shape tests a line against a shape, and summarize
// condenses a whole chunk into two yes-or-no answers. Nothing here holds state; sse2_bulk_paths
// hands out the table built from this struct.
struct sse2_isa {
    static constexpr bool byte_shuffles = false;
    // 16-bit lanes (SSE2) check the pairs of a line of number width 6 at once.
    static bool check_pair_lanes(int pairs, mask128 blanks, mask128 digits, mask128 minus, mask128 points,
                                 mask128 stars, pair_lane_columns& columns) noexcept {
        return sse2_check_pair_lanes(pairs, blanks, digits, minus, points, stars, columns);
    }
    struct bytes64 {
        __m128i part[4];
    };
    // All 64 bytes from `at` must be readable, but `at` needs no alignment.
    static bytes64 load(const char* at) noexcept {
        bytes64 loaded;
        for (int i = 0; i < 4; ++i) loaded.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        return loaded;
    }
    static void store(char* at, const bytes64& bytes) noexcept {
        for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * i), bytes.part[i]);
    }
    // Each register gives 16 bits, widened to 64 before the shift because shifts of 32 and 48
    // would overrun an int. A match in byte 5 of part 2 lands in bit 2 * 16 + 5 = 37.
    static std::uint64_t bits(const __m128i (&lanes)[4]) noexcept {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes[i]))} << (16 * i);
        return mask;
    }
    static std::uint64_t equal(const bytes64& loaded, char c) noexcept {
        const __m128i wanted = _mm_set1_epi8(c);
        __m128i lanes[4];
        for (int i = 0; i < 4; ++i) lanes[i] = _mm_cmpeq_epi8(loaded.part[i], wanted);
        return bits(lanes);
    }
    // Where the bytes of `a` and `b` are equal, a bit each.
    static std::uint64_t same_bytes(const bytes64& a, const bytes64& b) noexcept {
        __m128i lanes[4];
        for (int i = 0; i < 4; ++i) lanes[i] = _mm_cmpeq_epi8(a.part[i], b.part[i]);
        return bits(lanes);
    }
    // Whether the line at `line` fits `shape` to column `fields_end`.
    static constexpr bool checks_shape_bytes = true;
    // Works in steps of 16, so the line and the shape's arrays are read up to the next multiple of
    // 16: a `fields_end` of 70 reads 80 bytes. Shape bytes past the fields still count, so they
    // must be zero there to ask for nothing. The shape's arrays must be 16-byte aligned for the
    // aligned loads.
    static bool fits_shape(const char* line, const shape_bytes& shape, std::size_t fields_end) noexcept {
        const auto at = [](const std::uint8_t* bytes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); };
        __m128i wrong = _mm_setzero_si128();
        for (std::size_t i = 0; i < fields_end; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
            // SSE2 has no unsigned byte comparison, so x <= 9 is tested as min(x, 9) == x. Bytes
            // below '0' wrap round to large values: '/' becomes 255 and fails.
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
            const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
            const __m128i zero = _mm_cmpeq_epi8(from_zero, _mm_setzero_si128());
            // A byte is wrong where a digit is required and missing, a blank is required and
            // missing, or a '0' stands where none may.
            wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_or_si128(_mm_andnot_si128(digit, at(shape.digit + i)),
                                                                  _mm_andnot_si128(blank, at(shape.blank + i))),
                                                     _mm_and_si128(zero, at(shape.not_zero + i))));
        }
        return _mm_movemask_epi8(wrong) == 0;
    }
    // Both ends are included, and `low` must not exceed `high`, or the span wraps.
    static std::uint64_t in_range(const bytes64& loaded, unsigned char low, unsigned char high) noexcept {
        const __m128i from = _mm_set1_epi8(static_cast<char>(low));
        const __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
        __m128i lanes[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i offset = _mm_sub_epi8(loaded.part[i], from);
            lanes[i] = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
        }
        return bits(lanes);
    }
    static chunk_summary summarize(const char* at, unsigned char threshold) noexcept {
        const __m128i line_end = _mm_set1_epi8('\n');
        __m128i highest = _mm_setzero_si128();
        __m128i nearest = _mm_set1_epi8(-1);  // of the bytes xor line end: 0 where one is
        for (std::size_t i = 0; i < chunk_bytes; i += 16) {
            // An aligned load: `at` must lie on a 16-byte boundary.
            const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at + i));
            highest = _mm_max_epu8(highest, bytes);
            nearest = _mm_min_epu8(nearest, _mm_xor_si128(bytes, line_end));
        }
        // Below the threshold (never 0 here): the threshold minus one caps every byte.
        const __m128i cap = _mm_set1_epi8(static_cast<char>(threshold - 1));
        // With threshold 128 the cap is 127: a highest byte of 127 stays equal to its minimum,
        // while 128 is cut to 127 and differs. All sixteen columns must agree.
        const bool below = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(highest, cap), highest)) == 0xffff;
        return {below, _mm_movemask_epi8(_mm_cmpeq_epi8(nearest, _mm_setzero_si128())) != 0};
    }
};

}  // namespace
}  // namespace korlix

#include "extract/bulk_paths.inl"

namespace korlix {

const bulk_paths& sse2_bulk_paths() noexcept {
    // Built at compile time and static, so the returned reference stays valid for the whole run.
    static constexpr bulk_paths paths = bulk_paths_of<sse2_isa>;
    return paths;
}

}  // namespace korlix
