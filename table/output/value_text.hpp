// Values as korlix-table's tables write them: with six decimals, as korlix
// writes them, or with every digit (the shortest text that reads back as
// the same double). Six decimals show a small value as 0.000000: the
// writer counts those, so that the run can say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "extract/scan_transient.hpp"
#include "table/run/messages.hpp"
#include "table/run/options.hpp"

namespace korlix {

// The longest text write_value writes.
inline constexpr std::size_t value_max_chars = fixed_point_max_chars;

struct value_writer {
    value_digits digits = value_digits::six;
    // Values other than zero written as 0.000000 or -0.000000, and the
    // series of the first.
    std::uint64_t hidden = 0;
    std::size_t first_hidden_series = 0;
};

namespace value_text_detail {

// The general cases of write_value and write_value_of; `shown`, where
// given, takes the value the text reads back as.
std::size_t write_any(value_writer& writer, double value, std::size_t series, char* out, double* shown) noexcept;
std::size_t write_six(value_writer& writer, double value, std::size_t series, char* out, double* shown) noexcept;
std::size_t write_all(double value, char* out) noexcept;

}  // namespace value_text_detail

// Writes `value` of the series `series` at `out`, which holds
// value_max_chars characters; returns the count written.
inline std::size_t write_value(value_writer& writer, double value, std::size_t series, char* out) noexcept {
    return value_text_detail::write_any(writer, value, series, out, nullptr);
}

// The same, with the value the text reads back as (what a calibration
// program reads of it) into `shown`.
inline std::size_t write_value(value_writer& writer, double value, std::size_t series, char* out,
                               double& shown) noexcept {
    return value_text_detail::write_any(writer, value, series, out, &shown);
}

// A record's value with `digits` (the writer's); nothing when its value
// field holds no number. A table chooses the form once, not per value.
template <value_digits digits>
inline std::size_t write_value_of(value_writer& writer, const scan_record& record, char* out) noexcept {
    if (!record.has_value) return 0;
    if constexpr (digits == value_digits::six) {
        // A plain decimal of at most six decimals is no hidden value: its
        // text shows a digit other than zero.
        if (record.plain) {
            if (const std::size_t size = write_plain_fixed_point(record.decimal, out)) return size;
        }
        return value_text_detail::write_six(writer, *record_value(record), record.series, out, nullptr);
    } else {
        return value_text_detail::write_all(*record_value(record), out);
    }
}

// The value a text of write_value reads back as, without writing it.
double value_as_written(const value_writer& writer, double value) noexcept;

// Adds what `other` counted, of values written after `into`'s.
void add_hidden_values(value_writer& into, const value_writer& other) noexcept;

// Says on standard error how many values other than zero six decimals
// wrote as zero, naming the first one's series, if any.
void report_hidden_values(const message_sink& messages, const value_writer& writer, std::string_view first_series);

}  // namespace korlix
