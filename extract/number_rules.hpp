// The number rules of a transient file: whole numbers, floating-point numbers
// and the fixed-point text that the CSV file carries.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Skips leading white space, takes an optional sign, digits with an optional
// decimal point and an optional exponent. Empty when there is no digit.
// The characters taken are converted correctly rounded, with '.' as the
// decimal point whatever the locale; beyond the range of a double the result
// is +-inf, below it +-0. "inf", "nan" and hexadecimal are not numbers here.
std::optional<double> read_floating_point(std::string_view text) noexcept;

// Longest fixed-point text: sign, 309 integer digits, point, six decimals.
inline constexpr std::size_t fixed_point_max_chars = 320;

// Writes `value` with six decimals, correctly rounded ("inf" and "-inf" for
// the infinities) into `out`, which holds fixed_point_max_chars characters.
// Returns the number of characters written.
std::size_t write_fixed_point(double value, char* out) noexcept;

}  // namespace korlix
