// Number fields of data lines read eight bytes at a time, for the scan,
// where every line lies in the line reader's block with at least 128
// readable bytes after it: a field of blanks and then digits (as
// simulations write it) is read without a loop; any other field is read by
// the whole-number rule, with the same result.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

// The whole number of the `width` columns (1 to 8) of `text` from column
// `first`, as read_whole_number(columns(text, first, width)) reads it.
// Reads 8 bytes at text[first] whenever the field lies within the text.
inline std::optional<std::int32_t> read_number_field(std::string_view text, std::int64_t first, std::int64_t width) noexcept {
    if (width < 1 || width > 8 || first + width > static_cast<std::int64_t>(text.size())) {
        return read_whole_number(columns(text, first, width));
    }
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, text.data() + first, sizeof bytes);
    if constexpr (std::endian::native != std::endian::little) {
        return read_whole_number(columns(text, first, width));
    }
    // The field in the high bytes (its last column the last byte); zeros
    // before it.
    const int shift = static_cast<int>(8 * (8 - width));
    if (shift != 0) bytes <<= shift;
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t t = bytes ^ (ones * '0');  // digits: 0 to 9; blanks: 0x10; the zeros before: 0x30
    const std::uint64_t non_digit = ((((t & (ones * 0x7F)) + ones * 0x76) | t) & (ones * 0x80));
    const std::uint64_t digits = ~non_digit & (ones * 0x80);
    if (digits == 0) return read_whole_number(columns(text, first, width));
    // Digits from the first one to the end; blanks from the field's start to it.
    const int first_digit = std::countr_zero(digits) / 8;
    const std::uint64_t before = first_digit == 0 ? 0 : ~std::uint64_t{0} >> (8 * (8 - first_digit));
    const std::uint64_t field_bytes = shift == 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << shift;
    if ((non_digit & ~before) != 0 || ((t ^ (ones * 0x10)) & before & field_bytes) != 0) {
        return read_whole_number(columns(text, first, width));
    }
    std::uint64_t value = t & ~before;
    value = ((value & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
    value = ((value & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    value = ((value & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    return static_cast<std::int32_t>(value);
}

}  // namespace korlix
