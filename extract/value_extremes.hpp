// A data type's extremes as --list reports them, kept while its values are
// read: mostly without a division, by values' digits scaled to eight
// decimals, and for data lines read whole many at a time, by bounds on the
// digits of each column. The library's own, for file_summary.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "extract/bulk_paths.hpp"
#include "extract/file_summary.hpp"
#include "extract/number_fields.hpp"
#include "extract/regular_data_line.hpp"

namespace korlix {

// Takes a value (`decimal` as written, where it is a plain decimal).
void take_value(type_summary& type, double value, std::optional<plain_decimal> decimal);

// Takes a plain decimal's value.
void take_plain_value(type_summary& type, const plain_decimal& decimal);

// Values in one unit: a plain decimal's digits scaled to eight decimals
// (a value field holds nine digits at most, so they fit). A value that
// holds no number, or has more decimals, is scaled to `outside`, which no
// range holds.
inline constexpr int scaled_decimals = 8;
inline constexpr std::int64_t outside = INT64_MIN;

// What a digit of a value with so many decimals is in that unit.
inline constexpr std::int64_t scale_units[scaled_decimals + 1] = {100'000'000, 10'000'000, 1'000'000, 100'000, 10'000,
                                                                  1'000,       100,        10,        1};

inline std::int64_t scaled(std::int64_t digits, unsigned decimals) {
    return decimals <= scaled_decimals ? digits * scale_units[decimals] : outside;
}

// The type's extremes scaled, while both are plain decimals: a plain value
// lies between them when its scaled digits do, whatever its decimals.
// Empty (lowest above highest) otherwise.
struct scaled_range {
    std::int64_t lowest = 1;
    std::int64_t highest = 0;
};

scaled_range range_of(const type_summary& type);

inline bool holds(const scaled_range& range, std::int64_t value) {
    return value != outside && value >= range.lowest && value <= range.highest;
}

// Whether a value of a line read whole changes nothing: it lies within
// `range`, or holds no number (counted in `no_values`).
inline bool passes(const regular_pair& value, const scaled_range& range, std::uint32_t& no_values) {
    const bool none = !has_number(value);
    no_values += none ? 1 : 0;
    return none || holds(range, scaled(value.digits, value.decimals));
}

// True when the first `pairs` values of `read` lie within `range` or hold
// no number, which are then counted in `no_values`.
inline bool within(const regular_data_line& read, int pairs, const scaled_range& range, std::uint64_t& no_values) {
    bool all = true;
    std::uint32_t none = 0;
    for (int pair = 0; pair < pairs; ++pair) all &= passes(read.pair[pair], range, none);
    if (all) no_values += none;
    return all;
}

// Whether every value of `count` data lines of one shape and five pairs
// lies within `range` or holds no number (those counted in `no_values`);
// `off_run` gathers the bits by which their numbers are no run of five a
// line. Lines of one shape have each pair's decimals alike, and its number
// field or none alike: each column's values are held to the range as
// bounds on their digits.
bool one_shape_within(const regular_data_line* lines, std::size_t count, const scaled_range& range,
                      std::uint32_t& no_values, std::uint32_t& off_run);

// The same for lines of several shapes, or of fewer pairs (then
// `pairs_missing` is 1 and their numbers are no run).
bool lines_within(const regular_data_line* lines, std::size_t count, const scaled_range& range, std::uint32_t& no_values,
                  std::uint32_t& off_run, int& pairs_missing);

// The values of data lines read whole (`line_bytes` each from `first`)
// that lie outside the type's extremes; fields without a number counted.
void take_batch_values(type_summary& type, const field_layout& layout, const char* first, std::size_t line_bytes,
                       const regular_data_line* lines, std::size_t count);

}  // namespace korlix
