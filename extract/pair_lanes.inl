// The pairs of a data line of number width 6 checked at once, each pair's
// sixteen columns a 16-bit lane of an SSE2 register (take_shape in
// regular_data_line.inl holds other widths to the same rules over the whole
// masks); for the instruction sets from SSE2 on. Each bulk_paths_*.cpp that
// includes this does so inside its instruction set's target region, and
// everything here has internal linkage, so the builds never mix.

namespace korlix {
namespace {

// False when a pair of the `pairs` first is no plain pair: its number field
// blanks and then digits to its last column; its value field blanks, then
// an optional minus and digits with at most one point between two of them
// (eight digits at most without one) to its last column, or all
// asterisks; and a blank after it where another pair follows. Otherwise
// true, with each pair's first digit, point, decimals and sign in
// `columns`.
inline bool sse2_check_pair_lanes(int pairs, mask128 blanks, mask128 digits, mask128 minus, mask128 points,
                                  mask128 stars, pair_lane_columns& columns) noexcept {
    const auto lanes = [](mask128 mask) {
        return _mm_set_epi64x(static_cast<long long>(mask.high), static_cast<long long>(mask.low));
    };
    const auto each = [](int bits) { return _mm_set1_epi16(static_cast<short>(bits)); };
    const __m128i zero = _mm_setzero_si128();
    const auto is_zero = [&](__m128i x) { return _mm_cmpeq_epi16(x, zero); };
    const auto lowest = [&](__m128i x) { return _mm_and_si128(x, _mm_sub_epi16(zero, x)); };
    const auto next = [](__m128i x) { return _mm_slli_epi16(x, 1); };  // a column on; the last dropped
    const __m128i blank = lanes(blanks);
    const __m128i digit = lanes(digits);
    // The number field: blanks, then digits up to its last column.
    const __m128i number = _mm_andnot_si128(blank, each(0x003F));
    const __m128i number_wrong =
        _mm_or_si128(_mm_andnot_si128(digit, number), _mm_xor_si128(_mm_add_epi16(number, lowest(number)), each(0x0040)));
    // The value field.
    const __m128i starred = is_zero(_mm_xor_si128(_mm_and_si128(lanes(stars), each(0xFFC0)), each(0xFFC0)));
    const __m128i taken = _mm_andnot_si128(blank, each(0xFFC0));
    const __m128i signs = _mm_and_si128(lanes(minus), taken);
    const __m128i dots = _mm_and_si128(lanes(points), taken);
    __m128i value_wrong = _mm_add_epi16(taken, lowest(taken));  // not a run of columns to the last
    const auto or_wrong = [&](__m128i wrong) { value_wrong = _mm_or_si128(value_wrong, wrong); };
    or_wrong(is_zero(taken));
    or_wrong(_mm_andnot_si128(_mm_or_si128(digit, _mm_or_si128(signs, dots)), taken));
    or_wrong(_mm_and_si128(signs, next(taken)));  // a sign after the first column taken
    or_wrong(_mm_andnot_si128(digit, next(signs)));
    or_wrong(_mm_andnot_si128(next(digit), dots));
    or_wrong(_mm_andnot_si128(digit, next(dots)));
    or_wrong(_mm_and_si128(_mm_or_si128(signs, dots), each(0x8000)));  // in the last column
    or_wrong(_mm_and_si128(dots, _mm_sub_epi16(dots, each(1))));       // two points
    // Nine digits or more without a point.
    or_wrong(_mm_and_si128(_mm_andnot_si128(signs, _mm_and_si128(taken, each(0x00C0))), is_zero(dots)));
    // The next pair's first column.
    const __m128i index = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i followed = _mm_cmplt_epi16(index, _mm_set1_epi16(static_cast<short>(pairs - 1)));
    const __m128i next_wrong = _mm_and_si128(_mm_andnot_si128(_mm_srli_si128(blank, 2), each(1)), followed);
    const __m128i within = _mm_cmplt_epi16(index, _mm_set1_epi16(static_cast<short>(pairs)));
    const __m128i wrong =
        _mm_and_si128(_mm_or_si128(number_wrong, _mm_or_si128(_mm_andnot_si128(starred, value_wrong), next_wrong)), within);
    if (_mm_movemask_epi8(is_zero(wrong)) != 0xFFFF) return false;
    // Each pair's first digit, point, decimals and sign, four lanes at a
    // time as 32-bit words: a lane holding one bit, 2^k, is the float 2^k,
    // whose exponent is k.
    const auto bit_index = [](__m128i one_bit) {
        return _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(one_bit)), 23), _mm_set1_epi32(127));
    };
    const auto select = [](__m128i where, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(where, a), _mm_andnot_si128(where, b));
    };
    const __m128i first_taken = lowest(taken);
    for (int half = 0; half < 2; ++half) {
        const auto widen = [&](__m128i x) { return half == 0 ? _mm_unpacklo_epi16(x, zero) : _mm_unpackhi_epi16(x, zero); };
        const __m128i dot = widen(dots);
        const __m128i negative = _mm_andnot_si128(_mm_cmpeq_epi32(widen(signs), zero), _mm_set1_epi32(1));
        const __m128i no_point = _mm_cmpeq_epi32(dot, zero);
        const __m128i dot_at = bit_index(dot);  // a column of the pair, 6 to 14
        const __m128i first = _mm_add_epi32(_mm_sub_epi32(bit_index(widen(first_taken)), _mm_set1_epi32(6)), negative);
        const __m128i point = select(no_point, _mm_set1_epi32(static_cast<int>(value_field_width)), _mm_sub_epi32(dot_at, _mm_set1_epi32(6)));
        const __m128i decimals = _mm_andnot_si128(no_point, _mm_sub_epi32(_mm_set1_epi32(15), dot_at));
        const __m128i read = _mm_or_si128(_mm_or_si128(first, _mm_slli_epi32(point, 8)),
                                          _mm_or_si128(_mm_slli_epi32(decimals, 16), _mm_slli_epi32(negative, 24)));
        // A field of asterisks: no number (regular_data_line.inl's no_number).
        const __m128i none = _mm_set1_epi32(static_cast<int>(value_field_width | value_field_width << 8 | no_decimals << 16));
        const __m128i star = half == 0 ? _mm_unpacklo_epi16(starred, starred) : _mm_unpackhi_epi16(starred, starred);
        _mm_store_si128(reinterpret_cast<__m128i*>(columns.pairs + 4 * half), select(star, none, read));
    }
    return true;
}

}  // namespace
}  // namespace korlix
