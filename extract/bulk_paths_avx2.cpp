// The bulk paths with AVX2, for processors that have it (chosen at run time).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "extract/bulk_paths.hpp"

// Everything defined from here on is built for AVX2; the headers above keep
// the baseline.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

#include "extract/pair_digits.inl"
#include "extract/pair_lanes.inl"

namespace korlix {
namespace {

struct avx2_isa {
    // Byte shuffles (SSSE3) read a pair's number and value digits at once.
    static constexpr bool byte_shuffles = true;
    // 16-bit lanes (SSE2) check the pairs of a line of number width 6 at once.
    static bool check_pair_lanes(int pairs, mask128 blanks, mask128 digits, mask128 minus, mask128 points,
                                 mask128 stars, pair_lane_columns& columns) noexcept {
        return sse2_check_pair_lanes(pairs, blanks, digits, minus, points, stars, columns);
    }
    static std::pair<std::uint64_t, std::uint64_t> pair_digits(const char* pair, const char* value_end,
                                                               const std::uint8_t* number_bytes,
                                                               const std::uint8_t* value_bytes) noexcept {
        return shuffled_pair_digits(pair, value_end, number_bytes, value_bytes);
    }
    // The digits `picks` picks out of 32 bytes of a line, two pairs' lanes
    // (their number's into bytes 0 to 7, their value's into 8 to 15), as
    // four 64-bit numbers.
    static __m256i lane_digits(const char* at, __m256i picks) noexcept {
        const __m256i picked = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), picks);
        const __m256i digits = _mm256_and_si256(picked, _mm256_set1_epi8(0x0F));
        // Neighbouring digits into 16-bit twos, those into 32-bit fours,
        // those into 64-bit eights.
        const __m256i twos = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
        const __m256i fours = _mm256_madd_epi16(twos, _mm256_set1_epi32(0x00010064));
        return _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10'000)), _mm256_srli_epi64(fours, 32));
    }
    // The first four pairs of a line of number width 6, one to each 128-bit
    // lane (regular_line_shape::lane_bytes): into `out`, each pair's number
    // and value digits, the digits negated where `signs` is all ones.
    static void lane_pair_digits(const char* line, const std::uint8_t* lane_bytes, const std::int64_t* signs,
                                 std::uint64_t* out) noexcept {
        for (int half = 0; half < 2; ++half) {
            const __m256i eights =
                lane_digits(line + 32 * half, _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_bytes + 32 * half)));
            const __m256i sign = _mm256_load_si256(reinterpret_cast<const __m256i*>(signs + 4 * half));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * half), _mm256_sub_epi64(_mm256_xor_si256(eights, sign), sign));
        }
    }
    // The same for a line whose shape is new: each lane's picks from its
    // own row of the shape table, the digits without their signs.
    static void new_lane_pair_digits(const char* line, const std::uint8_t* const (&lanes)[4],
                                     std::uint64_t* out) noexcept {
        const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[i])); };
        for (int half = 0; half < 2; ++half) {
            const __m256i picks = _mm256_inserti128_si256(_mm256_castsi128_si256(lane(2 * half)), lane(2 * half + 1), 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * half), lane_digits(line + 32 * half, picks));
        }
    }
    struct bytes64 {
        __m256i part[2];
    };
    static bytes64 load(const char* at) noexcept {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))}};
    }
    static void store(char* at, const bytes64& bytes) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes.part[0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), bytes.part[1]);
    }
    static std::uint64_t bits(__m256i low, __m256i high) noexcept {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
    static std::uint64_t equal(const bytes64& loaded, char c) noexcept {
        const __m256i wanted = _mm256_set1_epi8(c);
        return bits(_mm256_cmpeq_epi8(loaded.part[0], wanted), _mm256_cmpeq_epi8(loaded.part[1], wanted));
    }
    // Where the bytes of `a` and `b` are equal, a bit each.
    static std::uint64_t same_bytes(const bytes64& a, const bytes64& b) noexcept {
        return bits(_mm256_cmpeq_epi8(a.part[0], b.part[0]), _mm256_cmpeq_epi8(a.part[1], b.part[1]));
    }
    // Whether the line at `line` fits `shape` to column `fields_end`.
    static constexpr bool checks_shape_bytes = true;
    static bool fits_shape(const char* line, const shape_bytes& shape, std::size_t fields_end) noexcept {
        __m256i wrong = _mm256_setzero_si256();
        for (std::size_t i = 0; i < fields_end; i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
            const __m256i from_zero = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
            const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, _mm256_set1_epi8(9)), from_zero);
            const __m256i blank = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '));
            const __m256i zero = _mm256_cmpeq_epi8(from_zero, _mm256_setzero_si256());
            const __m256i must_digit = _mm256_load_si256(reinterpret_cast<const __m256i*>(shape.digit + i));
            const __m256i must_blank = _mm256_load_si256(reinterpret_cast<const __m256i*>(shape.blank + i));
            const __m256i must_not_zero = _mm256_load_si256(reinterpret_cast<const __m256i*>(shape.not_zero + i));
            wrong = _mm256_or_si256(wrong, _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(digit, must_digit),
                                                                           _mm256_andnot_si256(blank, must_blank)),
                                                           _mm256_and_si256(zero, must_not_zero)));
        }
        return _mm256_testz_si256(wrong, wrong) != 0;
    }
    static std::uint64_t in_range(const bytes64& loaded, unsigned char low, unsigned char high) noexcept {
        const __m256i from = _mm256_set1_epi8(static_cast<char>(low));
        const __m256i span = _mm256_set1_epi8(static_cast<char>(high - low));
        const __m256i offset0 = _mm256_sub_epi8(loaded.part[0], from);
        const __m256i offset1 = _mm256_sub_epi8(loaded.part[1], from);
        return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(offset0, span), offset0),
                    _mm256_cmpeq_epi8(_mm256_min_epu8(offset1, span), offset1));
    }
    static chunk_summary summarize(const char* at, unsigned char threshold) noexcept {
        const __m256i line_end = _mm256_set1_epi8('\n');
        __m256i highest = _mm256_setzero_si256();
        __m256i nearest = _mm256_set1_epi8(-1);  // of the bytes xor line end: 0 where one is
        for (std::size_t i = 0; i < chunk_bytes; i += 32) {
            const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(at + i));
            highest = _mm256_max_epu8(highest, bytes);
            nearest = _mm256_min_epu8(nearest, _mm256_xor_si256(bytes, line_end));
        }
        // Below the threshold (never 0 here): the threshold minus one caps every byte.
        const __m256i cap = _mm256_set1_epi8(static_cast<char>(threshold - 1));
        const bool below = _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(highest, cap), highest)) == -1;
        return {below, _mm256_movemask_epi8(_mm256_cmpeq_epi8(nearest, _mm256_setzero_si256())) != 0};
    }
};

}  // namespace
}  // namespace korlix

#include "extract/bulk_paths.inl"

namespace korlix {

const bulk_paths& avx2_bulk_paths() noexcept {
    static constexpr bulk_paths paths = bulk_paths_of<avx2_isa>;
    return paths;
}

}  // namespace korlix

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
