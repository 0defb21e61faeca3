#include "extract/number_rules.hpp"

#include <algorithm>
#include <cstring>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace korlix {

namespace {

std::size_t skip_digits(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// Decimal exponent of the leading non-zero digit of a number whose integer
// digits are `whole`, fraction digits `fraction` and exponent `exponent`:
// 123.4 gives 2, 0.05 gives -2. Only called when a non-zero digit exists.
std::int64_t leading_digit_exponent(std::string_view whole, std::string_view fraction,
                                    std::int64_t exponent) noexcept {
    std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos)
        return static_cast<std::int64_t>(whole.size() - first) - 1 + exponent;
    first = fraction.find_first_not_of('0');
    return -static_cast<std::int64_t>(first) - 1 + exponent;
}

}  // namespace

bool read_fortran_value(std::string_view text, double& whole) noexcept {
    bool negative = false;
    const std::size_t begin = skip_white_space(text, 0);
    std::size_t at = skip_sign(text, begin, negative);
    const std::size_t digits_begin = at;
    at = skip_digits(text, at);
    std::size_t digits = at - digits_begin;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_begin = at + 1;
        at = skip_digits(text, fraction_begin);
        digits += at - fraction_begin;
    }
    if (digits == 0 || at >= text.size()) return false;
    std::size_t exponent = at;
    if (text[at] == 'D' || text[at] == 'd') {
        ++exponent;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    } else if (text[at] == '+' || text[at] == '-') {
        ++exponent;
    } else {
        return false;
    }
    const std::size_t exponent_end = skip_digits(text, exponent);
    if (exponent_end == exponent || exponent_end - begin > 60) return false;
    // The same number with an E: the mantissa, 'e', the exponent's sign and digits.
    char written[64];
    std::size_t size = at - begin;
    std::memcpy(written, text.data() + begin, size);
    written[size++] = 'e';
    if (text[exponent - 1] == '-' || text[exponent - 1] == '+') written[size++] = text[exponent - 1];
    std::memcpy(written + size, text.data() + exponent, exponent_end - exponent);
    size += exponent_end - exponent;
    const std::optional<double> value = read_any_floating_point(std::string_view(written, size));
    if (!value) return false;
    whole = *value;
    return true;
}

void add_fortran_values(fortran_values& into, const fortran_values& later) noexcept {
    if (into.count == 0) {
        std::memcpy(into.first_text, later.first_text, sizeof into.first_text);
        into.first_size = later.first_size;
    }
    into.count += later.count;
}

bool fortran_detail::take(fortran_values& fortran, std::string_view field, std::size_t field_width,
                          double& other) noexcept {
    field = field.substr(0, field_width);
    double whole = 0;
    if (!read_fortran_value(field, whole)) return false;
    if (fortran.count++ == 0) {
        const std::string_view written = trimmed(field);
        fortran.first_size = std::min(written.size(), sizeof fortran.first_text);
        std::memcpy(fortran.first_text, written.data(), fortran.first_size);
    }
    if (!fortran.read_whole) return false;
    other = whole;
    return true;
}

std::optional<double> read_any_floating_point(std::string_view text) noexcept {
    bool negative = false;
    std::size_t at = skip_sign(text, skip_white_space(text, 0), negative);
    const std::size_t whole_begin = at;
    at = skip_digits(text, at);
    const std::string_view whole = text.substr(whole_begin, at - whole_begin);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_begin = at + 1;
        at = skip_digits(text, fraction_begin);
        fraction = text.substr(fraction_begin, at - fraction_begin);
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;

    // The exponent belongs to the number only when at least one digit follows.
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        bool exponent_negative = false;
        std::size_t e = skip_sign(text, at + 1, exponent_negative);
        if (e < text.size() && is_digit(text[e])) {
            for (; e < text.size() && is_digit(text[e]); ++e) {
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[e] - '0');
            }
            if (exponent_negative) exponent = -exponent;
            at = e;
        }
    }

    // from_chars takes no '+' but does take '-': hand it the digits and the
    // exponent, and apply the sign afterwards.
    const char* first = text.data() + whole_begin;
    const char* last = text.data() + at;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        const bool overflow = leading_digit_exponent(whole, fraction, exponent) >= 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != last) {
        return std::nullopt;  // not reached: the characters were checked above
    }
    return negative ? -value : value;
}

namespace {

// Below 10^9 the value in millionths is below 10^15, where a double's
// spacing s is at most 1/8, and the product strays from the exact one by
// at most s/2. Its fraction is a multiple of s, as one half is: unless it
// is one half, it lies at least s from one half, and the exact fraction on
// the same side, so that the nearest whole number of millionths is the
// correctly rounded result. At one half (a tie, or nearly one) the general
// conversion decides.
// `shown`, the text's value: its millionths (below 10^15, so exactly a
// double) divided by a million, which rounds as reading the text does.
bool write_millionths(double value, char* out, std::size_t& size, double& shown) noexcept {
    if (!(std::fabs(value) < 1e9)) return false;
    const double millionths = std::fabs(value) * 1e6;
    // Below 2^53: the truncation is the floor, and exact as a double.
    const auto whole = static_cast<std::int64_t>(millionths);
    const double fraction = millionths - static_cast<double>(whole);
    if (fraction == 0.5) return false;
    const auto rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    shown = std::copysign(static_cast<double>(rounded) / 1e6, value);
    char* at = out;
    if (std::signbit(value)) *at++ = '-';
    at = std::to_chars(at, out + fixed_point_max_chars, static_cast<std::uint32_t>(rounded / 1'000'000)).ptr;
    *at++ = '.';
    // The six decimals two at a time, each pair apart from the others.
    const auto decimals = static_cast<std::uint32_t>(rounded % 1'000'000);
    const std::uint32_t pairs[] = {decimals / 10'000, decimals / 100 % 100, decimals % 100};
    for (const std::uint32_t pair : pairs) {
        *at++ = static_cast<char>('0' + pair / 10);
        *at++ = static_cast<char>('0' + pair % 10);
    }
    size = static_cast<std::size_t>(at - out);
    return true;
}

// write_fixed_point, and the value shown where `shown` is given.
inline std::size_t write_fixed(double value, char* out, double* shown) noexcept {
    if (std::isinf(value)) {
        const std::string_view text = value < 0 ? "-inf" : "inf";
        text.copy(out, text.size());
        if (shown != nullptr) *shown = value;
        return text.size();
    }
    std::size_t size = 0;
    double millionths_shown = 0;
    if (write_millionths(value, out, size, millionths_shown)) {
        if (shown != nullptr) *shown = millionths_shown;
        return size;
    }
    const auto result = std::to_chars(out, out + fixed_point_max_chars, value, std::chars_format::fixed, 6);
    size = static_cast<std::size_t>(result.ptr - out);
    if (shown != nullptr) *shown = read_any_floating_point(std::string_view(out, size)).value_or(value);
    return size;
}

}  // namespace

std::size_t write_fixed_point(double value, char* out, double& shown) noexcept {
    return write_fixed(value, out, &shown);
}

std::size_t write_fixed_point(double value, char* out) noexcept { return write_fixed(value, out, nullptr); }

}  // namespace korlix
