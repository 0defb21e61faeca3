#include "timeaxis/time_axis.hpp"

#include <algorithm>
#include <cmath>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

namespace {

constexpr double ticks_per_second = calendar_ticks_per_second;
constexpr double ticks_per_day = 86'400 * ticks_per_second;

// Exactly `count` digits at `at`, as a number; -1 when they are not digits.
int digits_at(std::string_view text, std::size_t at, std::size_t count) noexcept {
    // Refusing a field that runs past the end lets callers ask for fixed positions before they
    // know the length.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}


// HH:MM, HH:MM:SS or HH:MM:SS.fff: ticks since midnight; 24:00 (and
// 24:00:00, 24:00:00.000) is the day's end, the next day's midnight.
std::optional<double> read_time_of_day(std::string_view text) noexcept {
    const int hours = digits_at(text, 0, 2);
    const int minutes = digits_at(text, 3, 2);
    if (hours < 0 || minutes < 0 || text[2] != ':' || hours > 24 || minutes > 59) return std::nullopt;
    double seconds = hours * 3600.0 + minutes * 60.0;  // whole seconds: exact, as are their ticks
    const bool day_end = hours == 24;
    if (day_end && minutes != 0) return std::nullopt;
    if (text.size() == 5) return seconds * ticks_per_second;
    const int whole = digits_at(text, 6, 2);
    if (text[5] != ':' || whole < 0 || whole > 59 || (day_end && whole != 0)) return std::nullopt;
    seconds += whole;
    if (text.size() == 8) return seconds * ticks_per_second;
    if (text[8] != '.' || text.size() == 9) return std::nullopt;
    // The fraction in ticks as one decimal, read exactly: its digits, over
    // a power of ten where they are finer than a tick (both exact doubles,
    // one division that rounds).
    if (text.size() - 9 > 15) return std::nullopt;
    std::int64_t digits = 0;
    for (std::size_t i = 9; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        digits = digits * 10 + (text[i] - '0');
    }
    if (day_end && digits != 0) return std::nullopt;
    const std::size_t decimals = text.size() - 9;
    plain_decimal fraction;
    if (decimals <= 6) {
        for (std::size_t d = decimals; d < 6; ++d) digits *= 10;  // whole ticks
        fraction.digits = digits;
    } else {
        fraction.digits = digits;
        fraction.decimals = static_cast<std::uint32_t>(decimals - 6);
    }
    return seconds * ticks_per_second + plain_decimal_value(fraction);
}

}  // namespace

std::optional<std::int64_t> days_from_date(int year, int month, int day) noexcept {
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes month_days.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > month_days[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    // Days since 0000-03-01 of a calendar whose years begin in March, so
    // that the leap day ends a year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // Rounds down for negative years too: y = -1 gives era -1 and year_of_era 399, where plain
    // division would give era 0 and a negative year of era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    // Counts months from March = 0; (153 * m + 2) / 5 is the number of days before month m: 31 for
    // April, 306 for January.
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 1970-01-01 is day 719468. Check: that date has y =
    // 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146'097 + day_of_era - 719'468;
}

std::optional<double> read_date(std::string_view text) noexcept {
    if (text.size() != 10) return std::nullopt;
    int year = 0;
    int month = 0;
    int day = 0;
    if (text[4] == '-' && text[7] == '-') {
        year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
    } else if ((text[2] == '.' && text[5] == '.') || (text[2] == '/' && text[5] == '/')) {
        day = digits_at(text, 0, 2), month = digits_at(text, 3, 2), year = digits_at(text, 6, 4);
    } else {
        return std::nullopt;
    }
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    const std::optional<std::int64_t> days = days_from_date(year, month, day);
    if (!days) return std::nullopt;
    return static_cast<double>(*days) * ticks_per_day;
}

std::optional<double> read_date_time(std::string_view text) noexcept {
    text = trimmed(text);
    // substr cuts a shorter text to what there is, and read_date then refuses it for its length.
    const std::optional<double> date = read_date(text.substr(0, 10));
    if (!date) return std::nullopt;
    if (text.size() == 10) return date;
    if (text[10] != ' ' && text[10] != 'T') return std::nullopt;
    // Trimming again allows several blanks between date and time.
    const std::optional<double> time = read_time_of_day(trimmed(text.substr(11)));
    if (!time) return std::nullopt;
    return *date + *time;
}

std::optional<double> time_axis_detail::read_any_model_time(std::string_view text) noexcept {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // The number rule, and nothing after the number.
    std::size_t at = 0;
    plain_decimal decimal;
    decimal.negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    std::size_t digits = 0;
    // With more digits this may wrap around, which is harmless for an unsigned number, as it is
    // then not used.
    std::uint64_t whole = 0;  // the digits as one number, while there are at most 15
    for (; at < text.size() && is_digit(text[at]); ++at, ++digits) whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && is_digit(text[at]); ++at, ++digits, ++decimal.decimals) {
            whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
        }
    }
    // Refuses a lone sign or point, while 5. and .5 both pass.
    if (digits == 0) return std::nullopt;
    // Reached for instance by " 2.5 ", which the short path refuses for its blanks: digits 25 with
    // 1 decimal.
    if (at == text.size() && digits <= 15) {
        // A plain decimal, read exactly as the number rules read it.
        decimal.digits = static_cast<std::int64_t>(whole);
        return plain_decimal_value(decimal);
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const std::size_t exponent_digits = e;
        while (e < text.size() && is_digit(text[e])) ++e;
        // An e needs digits after it, so 1e and 1e+ are no numbers.
        if (e == exponent_digits) return std::nullopt;
        at = e;
    }
    if (at != text.size()) return std::nullopt;
    return read_floating_point(text);
}

std::optional<time_point> time_axis_detail::read_any_time(std::string_view text) noexcept {
    // Trying the number first cannot swallow a date: 2024-05-01 stops at the first hyphen and
    // 01.05.2024 at the second point.
    if (const std::optional<double> model = read_model_time(text)) {
        // Beyond a double's range no time can be placed.
        if (!std::isfinite(*model)) return std::nullopt;
        return time_point{time_point::axis::model, *model};
    }
    if (const std::optional<double> date = read_date_time(text)) return time_point{time_point::axis::calendar, *date};
    return std::nullopt;
}

std::optional<time_point> read_step_time(std::string_view step_text, bool is_date, bool* odd_time) noexcept {
    if (odd_time != nullptr) *odd_time = false;
    if (!is_date) {
        const std::optional<double> time = read_model_time(step_text);
        if (!time) return std::nullopt;
        return time_point{time_point::axis::model, *time};
    }
    const std::optional<double> date = read_date(step_text.substr(0, date_chars));
    if (!date) return std::nullopt;
    const std::string_view rest = step_text.substr(std::min(step_text.size(), date_chars));
    if (trimmed(rest).empty()) return time_point{time_point::axis::calendar, *date};
    if (rest.front() == ' ' || rest.front() == '\t' || rest.front() == 'T') {
        if (const std::optional<double> time = read_time_of_day(trimmed(rest.substr(1)))) {
            return time_point{time_point::axis::calendar, *date + *time};
        }
    }
    // A time of day that cannot be placed: no time at all, rather than one
    // that may lie before the step before and look like a restart.
    if (odd_time != nullptr) *odd_time = true;
    return std::nullopt;
}

std::optional<double> read_unit(std::string_view text) noexcept {
    if (text == "s") return ticks_per_second;
    if (text == "min") return 60 * ticks_per_second;
    if (text == "h") return 3600 * ticks_per_second;
    if (text == "d") return ticks_per_day;
    return std::nullopt;
}

double limit_unit(time_point::axis on, const calendar_start& start) noexcept {
    if (on == time_point::axis::model) return 1.0;
    return start.given ? start.unit : ticks_per_day;
}

}  // namespace korlix
