// Data lines as simulations write them, read whole: every number field
// blanks and then digits up to its last column, every value field blanks,
// an optional minus, digits with an optional point among them, up to its
// last column, followed by a blank or the line end. Such a line is checked
// once over bit masks of its bytes (bulk_paths::read_regular_data_line); its
// numbers and values then need no loop over characters. A value field may
// also be all asterisks, which holds no number. Every other line is left
// to the number rules, and a line read here gives exactly what the number
// rules give.
//
// Most lines of a block have the shape of the line before them: blanks,
// minus signs and points in the same columns. The shape of the last line
// read is kept, with how to read each of its values, so that a line of the
// same shape only needs its other bytes to be digits. Where values vary (a
// sign, a digit more, the point elsewhere), a line's shape is found from its
// masks and its values read from the columns of their digits and points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

// Left uninitialised: a line is read into one for every data line. A value
// field of asterisks (what a simulation writes for a value too wide for
// it) holds no number: its `first` is value_field_width.
struct regular_pair {
    std::uint8_t first;     // the value's first digit, in columns from its field's first
    std::uint8_t point;     // its point, or value_field_width when it has none
    std::uint8_t decimals;  // the digits after the point
    bool negative;
    std::int64_t digits;    // all its digits as one whole number, signed
};

struct regular_data_line {
    int pairs;  // 0: not such a line
    // Which shape it has: lines read one after the other with one shape
    // have one number here (their points, so their decimals, alike).
    std::uint32_t shape;
    std::int32_t numbers[pairs_per_data_line];
    regular_pair pair[pairs_per_data_line];  // their values
};

// How to read the value of one pair of a shape: the eight bytes that end
// with its field, the digits before the point moved one byte up over it,
// the bytes before the first digit dropped. `wide`: its digits begin
// before those eight bytes and are read in two parts.
// Where byte shuffles are at hand, `digit_bytes` picks the digits out of the
// sixteen bytes that end with the field instead: the last of them into
// byte 15, the others before it, zeros (0x80) elsewhere.
struct regular_value_shape {
    std::uint64_t before_point = 0;  // the bytes moved up
    std::uint64_t from_point = 0;    // the bytes replaced (the point and those)
    std::uint64_t kept = 0;          // the digits' bytes, once moved
    bool wide = false;
    alignas(16) std::uint8_t digit_bytes[16] = {};
};

struct regular_line_shape {
    std::size_t line_end = 0;      // 0: none yet
    // Its bytes (the digits among them aside): those of the line the shape
    // was taken from, to its line end; and the columns of its digits within
    // its pairs, two words.
    alignas(64) char pattern[128] = {};
    std::uint64_t digit_slots[2] = {};
    // A number field's columns, from the sixteen bytes that begin with it,
    // into bytes 0 to 7 as digit_bytes does (its blanks are zeros anyway).
    alignas(16) std::uint8_t number_bytes[16] = {};
    regular_data_line line{};        // its pairs, their first digits, points, signs
    // How to read its values, its numbers and its lanes (below): made when
    // a second line of the shape comes, as a line whose shape is new reads
    // its values straight from their first digits and points.
    bool tables = false;
    regular_value_shape values[pairs_per_data_line];
    std::uint32_t number = 0;  // counts the shapes taken, for regular_data_line::shape
    // With a number width of 6 a pair takes sixteen bytes, a 128-bit lane:
    // where byte shuffles work lane by lane, the first four pairs of a line
    // are read with one shuffle of its first 64 bytes, each lane's number
    // digits into bytes 0 to 7 and its value digits into 8 to 15 as
    // `lane_bytes` picks them. `lanes`: so it is for this shape (five
    // pairs, none of the four values wide).
    bool lanes = false;
    alignas(64) std::uint8_t lane_bytes[64] = {};
    // All ones in the 64-bit halves of the lanes whose value is negative:
    // the digits come out with their sign.
    alignas(64) std::int64_t lane_signs[8] = {};
};

// A line's pairs as checked at once (a number width of 6: each pair 16
// columns, a 16-bit lane of the line's masks): each pair's first four bytes
// of regular_pair (first digit, point, decimals, sign), as one word.
struct pair_lane_columns {
    alignas(16) std::uint32_t pairs[8];
};

namespace regular_data_line_detail {

// The whole number of the ASCII digits in the bytes of `bytes` (zeros
// elsewhere), the first of them most significant; bytes are in memory
// order. Lines are read whole only on x86-64, which is little-endian.
inline std::uint64_t eight_digits(std::uint64_t bytes) noexcept {
    std::uint64_t value = bytes & 0x0F0F0F0F0F0F0F0Fu;
    value = (value * 2561) >> 8;
    value = ((value & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    value = ((value & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    return value;
}

inline std::uint64_t load8(const char* at) noexcept {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

// The whole number of the `count` (0 to 8) digits that end at `end`, which
// has at least 8 readable bytes before it.
inline std::uint64_t digits_before(const char* end, unsigned count) noexcept {
    if (count == 0) return 0;
    return eight_digits(load8(end - 8) & (~std::uint64_t{0} << (64 - 8 * count)));
}

}  // namespace regular_data_line_detail

// The digits of a value of shape `shape` in the value field `field`,
// without its sign.
inline std::uint64_t regular_value_digits(const char* field, const regular_pair& pair,
                                        const regular_value_shape& shape) noexcept {
    using namespace regular_data_line_detail;
    static constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000,
                                                      100'000'000};
    if (shape.wide) {
        const std::uint64_t whole = digits_before(field + pair.point, pair.point - pair.first);
        return whole * powers_of_ten[pair.decimals] + digits_before(field + value_field_width, pair.decimals);
    }
    const std::uint64_t bytes = load8(field + value_field_width - 8);
    return eight_digits((((bytes & shape.before_point) << 8) | (bytes & ~shape.from_point)) & shape.kept);
}

// The decimals of a value field that holds no number.
inline constexpr std::uint8_t no_decimals = 0xFF;

// False for a value field that holds no number (asterisks).
inline bool has_number(const regular_pair& pair) noexcept { return pair.first < value_field_width; }

// The value of a pair of a line read whole, as read_plain_decimal reads it
// from the pair's value field `field`.
inline plain_decimal regular_pair_value(const char* field, const regular_pair& pair) noexcept {
    plain_decimal decimal;
    decimal.negative = pair.negative;
    decimal.whole = field + pair.first;
    decimal.whole_count = static_cast<std::uint32_t>(pair.point - pair.first);
    decimal.decimals = pair.decimals;
    decimal.digits = pair.digits;
    return decimal;
}

}  // namespace korlix
