// A pair's number and value digits read at once with byte shuffles (SSSE3),
// for the instruction sets that have them; each bulk_paths_*.cpp that
// includes this does so inside its instruction set's target region, and
// everything here has internal linkage, so the builds never mix.

namespace korlix {
namespace {

// The digits picked by `number_bytes` from the sixteen bytes at `pair` and
// by `value_bytes` from the sixteen that end at `value_end`
// (regular_data_line.hpp), each at most eight: their two whole numbers.
inline std::pair<std::uint64_t, std::uint64_t> shuffled_pair_digits(const char* pair, const char* value_end,
                                                                    const std::uint8_t* number_bytes,
                                                                    const std::uint8_t* value_bytes) noexcept {
    const __m128i number = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(number_bytes)));
    const __m128i value = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value_end - 16)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(value_bytes)));
    const __m128i digits = _mm_and_si128(_mm_or_si128(number, value), _mm_set1_epi8(0x0F));
    // Neighbouring digits into 16-bit twos (10, 1), those into 32-bit fours (100, 1).
    const __m128i twos = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
    const __m128i fours = _mm_madd_epi16(twos, _mm_set1_epi32(0x00010064));
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(fours, fours)));
    return {(low & 0xFFFF'FFFFu) * 10'000 + (low >> 32), (high & 0xFFFF'FFFFu) * 10'000 + (high >> 32)};
}

}  // namespace
}  // namespace korlix
