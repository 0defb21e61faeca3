// The time axis of a transient file and of observations: model times (the
// numbers of ZEIT labels), calendar dates (DATUM labels), and the start and
// unit that place model times on the calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "extract/number_rules.hpp"

namespace korlix {

// A calendar time is held in microseconds since 1970-01-01 00:00 (no time
// zone: the file's own clock): every time written with up to six digits of
// a second, from 1685 to 2255, is a whole number a double holds exactly, so
// that the differences between times, and values interpolated between them,
// are exact to the digits printed. Outputs give seconds.
inline constexpr double calendar_ticks_per_second = 1e6;

// A point on one of the two axes: a model time in the model's unit, or a
// calendar time in ticks (calendar_ticks_per_second).
struct time_point {
    enum class axis { model, calendar };
    axis on = axis::model;
    double value = 0;
};

// Days since 1970-01-01 of a valid date of the proleptic Gregorian calendar;
// empty for a day the month does not have.
std::optional<std::int64_t> days_from_date(int year, int month, int day) noexcept;

// A date of exactly ten characters: YYYY-MM-DD, DD.MM.YYYY or DD/MM/YYYY.
// Its midnight on the calendar axis; empty when it is none.
std::optional<double> read_date(std::string_view text) noexcept;

// A date with an optional time of day after a blank or 'T': HH:MM,
// HH:MM:SS or HH:MM:SS.fff (2024-05-01 13:30, 01.05.2024T13:30:00).
// Surrounding white space is allowed. Empty when it is none.
std::optional<double> read_date_time(std::string_view text) noexcept;

namespace time_axis_detail {

// The common model time, read where it is asked for: an optional sign and
// at most 15 digits with an optional point, nothing around them. Exact as
// the number rules read it (the digits and the power of ten are exact
// doubles, one division rounds). False for every other text.
inline bool read_short_decimal(std::string_view text, double& value) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    if (at == end) return false;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    const char* const first = at;
    std::uint64_t digits = 0;
    for (; at != end && is_digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    std::size_t count = static_cast<std::size_t>(at - first);
    std::size_t decimals = 0;
    if (at != end && *at == '.') {
        const char* const first_decimal = ++at;
        for (; at != end && is_digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        decimals = static_cast<std::size_t>(at - first_decimal);
        count += decimals;
    }
    if (at != end || count == 0 || count > 15) return false;
    plain_decimal decimal;
    decimal.digits = static_cast<std::int64_t>(digits);
    decimal.decimals = static_cast<std::uint32_t>(decimals);
    decimal.negative = negative;
    value = plain_decimal_value(decimal);
    return true;
}

std::optional<double> read_any_model_time(std::string_view text) noexcept;
std::optional<time_point> read_any_time(std::string_view text) noexcept;

}  // namespace time_axis_detail

// A model time: a decimal number (sign, digits, point, exponent) and nothing
// else but surrounding white space. Empty when it is none.
inline std::optional<double> read_model_time(std::string_view text) noexcept {
    double value;
    if (time_axis_detail::read_short_decimal(text, value)) return value;
    return time_axis_detail::read_any_model_time(text);
}

// The same into `value`, false when it is none: where many are read, a
// flag and a double come back in registers.
inline bool read_model_time(std::string_view text, double& value) noexcept {
    if (time_axis_detail::read_short_decimal(text, value)) return true;
    const std::optional<double> read = time_axis_detail::read_any_model_time(text);
    value = read.value_or(0);
    return read.has_value();
}

// A time as the user gives it (an observation's time, --from, --to): a
// finite model time, or a date with an optional time of day.
inline std::optional<time_point> read_time(std::string_view text) noexcept {
    double value;
    if (time_axis_detail::read_short_decimal(text, value)) return time_point{time_point::axis::model, value};
    return time_axis_detail::read_any_time(text);
}

// The same into `time`, false when it is none.
inline bool read_time(std::string_view text, time_point& time) noexcept {
    if (time_axis_detail::read_short_decimal(text, time.value)) {
        time.on = time_point::axis::model;
        return true;
    }
    const std::optional<time_point> read = time_axis_detail::read_any_time(text);
    if (read) time = *read;
    return read.has_value();
}

// A step's time, from its text in full (step_text of its record): a time
// pair's label is a model time; a date pair's line is a date (its first ten
// characters) and, where a blank or 'T' and HH:MM or HH:MM:SS follow, the
// time of day (24:00 is the next day's midnight); a date alone is its
// midnight. Empty when it does not read; a date followed by anything else
// is empty too, and `odd_time` (when given) is set.
std::optional<time_point> read_step_time(std::string_view step_text, bool is_date, bool* odd_time = nullptr) noexcept;

// The units model times can have, in ticks of the calendar axis: s, min,
// h, d.
std::optional<double> read_unit(std::string_view text) noexcept;

// Places model times on the calendar: model time t is start + t units.
struct calendar_start {
    bool given = false;
    double start = 0;                                  // on the calendar axis
    double unit = 86'400 * calendar_ticks_per_second;  // ticks per model unit
};

// `point` on the axis `on`: unchanged when it is there already; a model
// time moved to the calendar, or a calendar time to model time, with the
// start. Empty without a start when the axes differ.
inline std::optional<double> on_axis(time_point point, time_point::axis on, const calendar_start& start) noexcept {
    if (point.on == on) return point.value;
    if (!start.given) return std::nullopt;
    if (on == time_point::axis::calendar) return start.start + point.value * start.unit;
    return (point.value - start.start) / start.unit;
}

// What one unit of an extrapolation limit is on the axis `on`: with a start,
// its unit (on the model axis that is the model's unit; on the calendar, in
// ticks); without one, the model's unit for model times and a day for
// dates. A limit never depends on which axis the run compares on.
double limit_unit(time_point::axis on, const calendar_start& start) noexcept;

}  // namespace korlix
