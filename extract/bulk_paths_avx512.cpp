// The bulk paths with AVX-512 (F and BW), for processors that have it
// (chosen at run time).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "extract/bulk_paths.hpp"

// Everything defined from here on is built for AVX-512; the headers above
// keep the baseline.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt")
#endif

#include "extract/pair_digits.inl"
#include "extract/pair_lanes.inl"

namespace korlix {
namespace {

struct avx512_isa {
    // Lines are checked against their shape on the masks, which cost little
    // here.
    static constexpr bool checks_shape_bytes = false;
    static bool fits_shape(const char*, const shape_bytes&, std::size_t) noexcept { return false; }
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
    // The digits `picks` picks out of a line's first 64 bytes, four pairs'
    // lanes (each number's into bytes 0 to 7, each value's into 8 to 15),
    // as eight 64-bit numbers.
    static __m512i lane_digits(const char* line, __m512i picks) noexcept {
        const __m512i picked = _mm512_shuffle_epi8(_mm512_loadu_si512(line), picks);
        const __m512i digits = _mm512_and_si512(picked, _mm512_set1_epi8(0x0F));
        // Neighbouring digits into 16-bit twos, those into 32-bit fours,
        // those into 64-bit eights.
        const __m512i twos = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
        const __m512i fours = _mm512_madd_epi16(twos, _mm512_set1_epi32(0x00010064));
        // (The zero-masked forms: GCC 12 warns of the others' undefined
        // pass-through.)
        return _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, fours, _mm512_set1_epi64(10'000)),
                                _mm512_maskz_srli_epi64(0xFF, fours, 32));
    }
    // The first four pairs of a line of number width 6, one to each 128-bit
    // lane (regular_line_shape::lane_bytes): into `out`, each pair's number
    // and value digits, the digits negated where `signs` is all ones.
    static void lane_pair_digits(const char* line, const std::uint8_t* lane_bytes, const std::int64_t* signs,
                                 std::uint64_t* out) noexcept {
        const __m512i eights = lane_digits(line, _mm512_load_si512(lane_bytes));
        const __m512i sign = _mm512_load_si512(signs);
        _mm512_storeu_si512(out, _mm512_sub_epi64(_mm512_xor_si512(eights, sign), sign));
    }
    // The same for a line whose shape is new: each lane's picks from its
    // own row of the shape table, the digits without their signs.
    static void new_lane_pair_digits(const char* line, const std::uint8_t* const (&lanes)[4],
                                     std::uint64_t* out) noexcept {
        const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[i])); };
        const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(lane(0)), lane(1), 1);
        const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(lane(2)), lane(3), 1);
        _mm512_storeu_si512(out, lane_digits(line, _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(low), high, 1)));
    }
    struct bytes64 {
        __m512i all;
    };
    static bytes64 load(const char* at) noexcept { return {_mm512_loadu_si512(at)}; }
    static void store(char* at, const bytes64& bytes) noexcept { _mm512_storeu_si512(at, bytes.all); }
    static std::uint64_t equal(const bytes64& loaded, char c) noexcept {
        return _mm512_cmpeq_epi8_mask(loaded.all, _mm512_set1_epi8(c));
    }
    // Where the bytes of `a` and `b` are equal, a bit each.
    static std::uint64_t same_bytes(const bytes64& a, const bytes64& b) noexcept {
        return _mm512_cmpeq_epi8_mask(a.all, b.all);
    }
    static std::uint64_t in_range(const bytes64& loaded, unsigned char low, unsigned char high) noexcept {
        const __m512i offset = _mm512_sub_epi8(loaded.all, _mm512_set1_epi8(static_cast<char>(low)));
        return _mm512_cmple_epu8_mask(offset, _mm512_set1_epi8(static_cast<char>(high - low)));
    }
    static chunk_summary summarize(const char* at, unsigned char threshold) noexcept {
        const __m512i line_end = _mm512_set1_epi8('\n');
        __m512i highest = _mm512_setzero_si512();
        __m512i nearest = _mm512_set1_epi8(-1);  // of the bytes xor line end: 0 where one is
        for (std::size_t i = 0; i < chunk_bytes; i += 64) {
            const __m512i bytes = _mm512_load_si512(at + i);
            highest = _mm512_max_epu8(highest, bytes);
            nearest = _mm512_min_epu8(nearest, _mm512_xor_si512(bytes, line_end));
        }
        const bool below = _mm512_cmpge_epu8_mask(highest, _mm512_set1_epi8(static_cast<char>(threshold))) == 0;
        return {below, _mm512_testn_epi8_mask(nearest, nearest) != 0};
    }
};

}  // namespace
}  // namespace korlix

#include "extract/bulk_paths.inl"

namespace korlix {

const bulk_paths& avx512_bulk_paths() noexcept {
    static constexpr bulk_paths paths = bulk_paths_of<avx512_isa>;
    return paths;
}

}  // namespace korlix

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
