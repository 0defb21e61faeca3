// The layout of a transient file: its header, keywords and data columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string_view>

#include "extract/number_rules.hpp"

namespace korlix {

inline constexpr int header_lines = 7;
inline constexpr std::int64_t default_number_width = 6;
inline constexpr std::int64_t value_field_width = 10;
inline constexpr int pairs_per_data_line = 5;
inline constexpr std::size_t date_chars = 10;

inline constexpr std::string_view number_width_keyword = "NUM";
inline constexpr std::string_view date_keyword = "DATUM";
inline constexpr std::string_view time_keyword = "ZEIT";
inline constexpr std::size_t data_type_chars = 4;

// True when `line` begins with the first `count` characters of `keyword`,
// compared like strncmp: the end of either text (or a NUL byte in it) stops
// the comparison and matches only the other's end. A line end is an
// ordinary character.
constexpr bool begins_with_keyword(std::string_view line, std::string_view keyword, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const char a = i < line.size() ? line[i] : '\0';
        const char b = i < keyword.size() ? keyword[i] : '\0';
        if (a != b) return false;
        if (a == '\0') return true;
    }
    return true;
}

// The text a pair's value is read from, given the line from the pair's
// value field on: the number that begins in the field runs as far as it
// goes, but a field whose own columns hold only white space holds no
// number (nothing), so the read never runs on into the next pair's number.
constexpr std::string_view value_text(std::string_view from_field) noexcept {
    const std::size_t field = std::min(from_field.size(), static_cast<std::size_t>(value_field_width));
    for (std::size_t i = 0; i < field; ++i) {
        if (!is_white_space(from_field[i])) return from_field;
    }
    return {};
}

// The text of a line ends at its first NUL byte, as a C string would.
constexpr std::string_view text_of(std::string_view line) noexcept {
    const std::size_t nul = line.find('\0');
    return nul == std::string_view::npos ? line : line.substr(0, nul);
}

// The number width from header line 7: the whole number after "NUM" when
// the line begins with it (0 without digits, 0 for a negative one), else 6.
inline std::int64_t read_number_width(std::string_view line7) noexcept {
    const std::string_view text = text_of(line7);
    if (!begins_with_keyword(text, number_width_keyword, number_width_keyword.size())) return default_number_width;
    const std::int32_t width = read_whole_number(text.substr(number_width_keyword.size())).value_or(0);
    return std::max<std::int32_t>(width, 0);
}

// `count` columns of a line's text from column `first` (0-based); columns
// past the end of the text count as blank.
constexpr std::string_view columns(std::string_view text, std::int64_t first, std::int64_t count) noexcept {
    if (first >= static_cast<std::int64_t>(text.size())) return {};
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

}  // namespace korlix
