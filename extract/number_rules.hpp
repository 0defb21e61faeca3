// The number rules of a transient file: whole numbers, floating-point numbers
// and the fixed-point text that the CSV file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace korlix {

// Blank, tab, line end, CR, vertical tab and form feed.
constexpr bool is_white_space(char c) noexcept {
    constexpr std::uint64_t white_space = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' | std::uint64_t{1} << '\n' |
                                          std::uint64_t{1} << '\r' | std::uint64_t{1} << '\v' | std::uint64_t{1} << '\f';
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && ((white_space >> byte) & 1) != 0;
}

// `text` without the white space at either end.
constexpr std::string_view trimmed(std::string_view text) noexcept {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// `text` without the white space at its end.
constexpr std::string_view trimmed_end(std::string_view text) noexcept {
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr std::size_t skip_white_space(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_white_space(text[at])) ++at;
    return at;
}

// Takes an optional '+' or '-' at `at`, setting `negative`; returns where
// the text goes on.
constexpr std::size_t skip_sign(std::string_view text, std::size_t at, bool& negative) noexcept {
    negative = at < text.size() && text[at] == '-';
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

// Skips leading white space, takes an optional '+' or '-', then decimal
// digits up to the first other character. Empty when there is no digit.
// Values beyond the signed 32-bit range saturate to INT32_MIN or INT32_MAX.
// Inline: the scan reads every number field of the blocks it searches.
inline std::optional<std::int32_t> read_whole_number(std::string_view text) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && is_white_space(*at)) ++at;
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '+' || *at == '-')) ++at;
    const char* const digits = at;
    // Nine digits stay below 2^31; past them the value may saturate.
    const char* const nine = end - at > 9 ? at + 9 : end;
    std::uint32_t small = 0;
    for (; at != nine && is_digit(*at); ++at) small = small * 10 + static_cast<std::uint32_t>(*at - '0');
    if (at == digits) return std::nullopt;
    // 2^31 is INT32_MIN's magnitude; past it the value has saturated.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = small;
    for (; at != end && is_digit(*at); ++at) {
        magnitude = magnitude * 10 + (*at - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude == limit ? limit - 1 : magnitude);
}

// The general part of read_floating_point, for every text.
std::optional<double> read_any_floating_point(std::string_view text) noexcept;

// A value as Fortran writes it where the number rule reads only its
// mantissa: with a D exponent (1.0D+03, 1.0d-3) or with an exponent whose E
// it drops (1.234-105, 1.234+105). The whole number into `whole` (1000,
// 1.234e-105); false for any other text.
bool read_fortran_value(std::string_view text, double& whole) noexcept;

// The values of a reading written in Fortran's forms, which the number rule
// reads as their mantissa: counted, the first kept, and read whole on
// request.
struct fortran_values {
    bool read_whole = false;
    std::uint64_t count = 0;
    char first_text[24] = {};  // the first's value, as written (its first characters)
    std::size_t first_size = 0;
};

// Adds `later`'s count to `into`, and its first where `into` has none.
void add_fortran_values(fortran_values& into, const fortran_values& later) noexcept;

// A value as simulations write it: blanks, an optional sign, at most 15
// digits with an optional point among or after them, and no exponent.
struct plain_decimal {
    std::int64_t digits = 0;  // all its digits as one whole number, signed
    std::uint32_t decimals = 0;
    bool negative = false;    // also for -0
    // Its digits in the text it was read from, while that text lasts: the
    // whole part, then (after the point) the decimals.
    const char* whole = nullptr;
    std::uint32_t whole_count = 0;
};

namespace plain_decimal_detail {

// The reading itself. `bounded` false: the text ends with a character no
// number can hold (a line end), so that the reads need no bound.
template <bool bounded>
inline bool read(std::string_view text, plain_decimal& decimal) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto more = [&] { return !bounded || at != end; };
    while (more() && *at == ' ') ++at;
    if (!more()) return false;
    decimal.negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    const char* const first_digit = at;
    std::uint64_t digits = 0;
    for (; more() && is_digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    std::size_t count = static_cast<std::size_t>(at - first_digit);
    decimal.whole = first_digit;
    decimal.whole_count = static_cast<std::uint32_t>(count);
    decimal.decimals = 0;
    if (more() && *at == '.') {
        const char* const first_decimal = ++at;
        for (; more() && is_digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        decimal.decimals = static_cast<std::uint32_t>(at - first_decimal);
        count += decimal.decimals;
    }
    if (count == 0 || count > 15 || (more() && (*at == 'e' || *at == 'E'))) return false;
    decimal.digits = decimal.negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
    return true;
}

}  // namespace plain_decimal_detail

// True when `text` begins with a plain decimal (after blanks), which is then
// in `decimal`; false for every other text, which the general rule reads.
// A text that ends with a line end (as a line's text mostly does) is read
// without bounds.
inline bool read_plain_decimal(std::string_view text, plain_decimal& decimal) noexcept {
    return text.ends_with('\n') ? plain_decimal_detail::read<false>(text, decimal)
                                : plain_decimal_detail::read<true>(text, decimal);
}

// Its value: the digits and the power of ten they are divided by are both
// exact doubles, and one division rounds correctly.
inline double plain_decimal_value(const plain_decimal& decimal) noexcept {
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(decimal.digits < 0 ? -decimal.digits : decimal.digits) /
                         powers_of_ten[decimal.decimals];
    return decimal.negative ? -value : value;
}

// Skips leading white space, takes an optional sign, digits with an optional
// decimal point and an optional exponent. Empty when there is no digit.
// The characters taken are converted correctly rounded, with '.' as the
// decimal point whatever the locale; beyond the range of a double the result
// is +-inf, below it +-0. "inf", "nan" and hexadecimal are not numbers here.
// Plain decimals, as simulations write values, are read inline.
inline std::optional<double> read_floating_point(std::string_view text) noexcept {
    plain_decimal decimal;
    if (read_plain_decimal(text, decimal)) return plain_decimal_value(decimal);
    return read_any_floating_point(text);
}

namespace fortran_detail {

bool take(fortran_values& fortran, std::string_view field, std::size_t field_width, double& other) noexcept;

}  // namespace fortran_detail

// A value field's value read by the number rule (`plain` the decimal, else
// `other`) when it is written in one of Fortran's forms within the field's
// `field_width` columns: counted in `fortran`, and, when it reads them
// whole, replaced by the whole number (true: `other` holds it). What
// follows the field is the next pair's number, which may begin with a
// sign: no exponent. Inline: a plain decimal that ends as decimals do
// costs a test, not a call.
inline bool take_fortran_value(fortran_values& fortran, std::string_view field, std::size_t field_width, bool plain,
                               const plain_decimal& decimal, double& other) noexcept {
    if (plain) {
        // Only a decimal that goes on as Fortran's exponents do: a D, or a
        // sign right after its digits.
        const char* at = decimal.whole + decimal.whole_count;
        const char* const end = field.data() + field.size();
        if (at != end && *at == '.') at += 1 + decimal.decimals;
        if (!(at < end && (*at == 'D' || *at == 'd' || *at == '+' || *at == '-'))) return false;
    }
    return fortran_detail::take(fortran, field, field_width, other);
}

// Longest fixed-point text: sign, 309 integer digits, point, six decimals.
inline constexpr std::size_t fixed_point_max_chars = 320;

// Writes `value` with six decimals, correctly rounded ("inf" and "-inf" for
// the infinities) into `out`, which holds fixed_point_max_chars characters.
// Returns the number of characters written.
std::size_t write_fixed_point(double value, char* out) noexcept;

// The same, with the value the text shows into `shown`: what reading the
// text back gives, without reading it.
std::size_t write_fixed_point(double value, char* out, double& shown) noexcept;

namespace plain_decimal_detail {

// Copies `count` bytes, from sizeof(Word) to twice that, as two words that
// may overlap.
template <typename Word>
inline void copy_two_words(char* to, const char* from, std::size_t count) noexcept {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + count - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + count - sizeof last, &last, sizeof last);
}

// Copies `count` bytes (at most 16) without a call, reading and writing
// none past them.
inline void copy_short(char* to, const char* from, std::size_t count) noexcept {
    if (count >= 8) {
        copy_two_words<std::uint64_t>(to, from, count);
    } else if (count >= 4) {
        copy_two_words<std::uint32_t>(to, from, count);
    } else if (count != 0) {
        // One to three bytes: the first, the middle and the last cover them.
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

}  // namespace plain_decimal_detail

// The longest text write_plain_fixed_point writes.
inline constexpr std::size_t plain_fixed_point_max_chars = 1 + 10 + 1 + 6;

// What write_fixed_point writes for a plain decimal's value, written from
// its digits when it has at most six decimals and its whole part is below
// 2^32: then its double lies within 2^-22 of it, nearer to it than to any
// other multiple of a millionth, and rounds back to exactly it. Returns 0,
// writing nothing, for other decimals. The text the decimal was read from
// must still be there, or `whole` null. `out` holds
// plain_fixed_point_max_chars and six characters more.
inline std::size_t write_plain_fixed_point(const plain_decimal& decimal, char* out) noexcept {
    if (decimal.decimals > 6) return 0;
    // A whole part of at most nine digits (below 10^9) is copied as the
    // text has it, without its leading zeros, and so are the decimals.
    const char* whole = decimal.whole;
    std::uint32_t whole_count = decimal.whole_count;
    while (whole_count != 0 && *whole == '0') ++whole, --whole_count;
    if (whole != nullptr && whole_count <= 9) {
        char* at = out;
        if (decimal.negative) *at++ = '-';
        if (whole_count == 0) *at++ = '0';
        // The whole part, the point and the decimals stand together in the
        // text, as they do here.
        if (decimal.decimals != 0) {
            plain_decimal_detail::copy_short(at, whole, whole_count + 1 + decimal.decimals);
            at += whole_count + 1 + decimal.decimals;
        } else {
            plain_decimal_detail::copy_short(at, whole, whole_count);
            at += whole_count;
            *at++ = '.';
        }
        // `out` has room for six zeros after any six decimals.
        std::memcpy(at, "000000", 6);
        return static_cast<std::size_t>(at + 6 - decimal.decimals - out);
    }
    const std::uint64_t digits = static_cast<std::uint64_t>(decimal.digits < 0 ? -decimal.digits : decimal.digits);
    // Divisions by constants, which compile to multiplications.
    std::uint64_t whole_part = 0;
    std::uint64_t millionths = 0;
    switch (decimal.decimals) {
    case 0: whole_part = digits; break;
    case 1: whole_part = digits / 10, millionths = digits % 10 * 100'000; break;
    case 2: whole_part = digits / 100, millionths = digits % 100 * 10'000; break;
    case 3: whole_part = digits / 1'000, millionths = digits % 1'000 * 1'000; break;
    case 4: whole_part = digits / 10'000, millionths = digits % 10'000 * 100; break;
    case 5: whole_part = digits / 100'000, millionths = digits % 100'000 * 10; break;
    default: whole_part = digits / 1'000'000, millionths = digits % 1'000'000; break;
    }
    if (whole_part >= (std::uint64_t{1} << 32)) return 0;
    char* at = out;
    if (decimal.negative) *at++ = '-';
    char reversed[10];
    std::size_t count = 0;
    auto rest = static_cast<std::uint32_t>(whole_part);
    do {
        reversed[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count != 0) *at++ = reversed[--count];
    *at++ = '.';
    auto fraction = static_cast<std::uint32_t>(millionths);
    for (int i = 5; i >= 0; --i) {
        at[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return static_cast<std::size_t>(at + 6 - out);
}

}  // namespace korlix
