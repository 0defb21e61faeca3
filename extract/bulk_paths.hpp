// The bulk paths of the scan: they move the line reader over many lines at a
// time where the rules say those lines cannot matter, and stop at the first
// line that might, which the scan then reads line by line under the full
// rules. They never decide anything the line-by-line path would decide
// differently; where they cannot tell, they stop.
//
// Each instruction set has its own build of the same code
// (bulk_paths.inl); bulk_paths_for picks one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extract/line_reader.hpp"
#include "extract/regular_data_line.hpp"
#include "extract/simd_level.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

// Lines outside a data block matter only when their first byte may begin
// "DATUM", "ZEIT" or a data type. Either every byte at or above `threshold`
// (when no such first byte is below it: data lines begin with blanks,
// signs and digits, all below it), or one of `bytes`.
struct line_start_filter {
    bool by_threshold = true;
    unsigned char threshold = 0;
    int count = 0;
    unsigned char bytes[8] = {};
};

inline bool may_matter(const line_start_filter& filter, char first) noexcept {
    const auto byte = static_cast<unsigned char>(first);
    if (filter.by_threshold) return byte >= filter.threshold;
    for (int i = 0; i < filter.count; ++i) {
        if (filter.bytes[i] == byte) return true;
    }
    return false;
}

// Bits 0 to 127 over the first 128 bytes of a line.
struct mask128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

constexpr mask128 operator&(mask128 a, mask128 b) noexcept { return {a.low & b.low, a.high & b.high}; }
constexpr mask128 operator|(mask128 a, mask128 b) noexcept { return {a.low | b.low, a.high | b.high}; }
constexpr mask128 operator~(mask128 a) noexcept { return {~a.low, ~a.high}; }
constexpr bool any(mask128 a) noexcept { return (a.low | a.high) != 0; }
// Each bit moves to the next column.
constexpr mask128 next_column(mask128 a) noexcept { return {a.low << 1, (a.high << 1) | (a.low >> 63)}; }
constexpr bool has_bit(mask128 a, std::size_t bit) noexcept {
    return ((bit < 64 ? a.low >> bit : a.high >> (bit - 64)) & 1) != 0;
}
// The bits below `bit` (which is below 128).
constexpr mask128 bits_below(std::size_t bit) noexcept {
    if (bit < 64) return {(std::uint64_t{1} << bit) - 1, 0};
    return {~std::uint64_t{0}, (std::uint64_t{1} << (bit - 64)) - 1};
}
inline int count(mask128 a) noexcept { return std::popcount(a.low) + std::popcount(a.high); }

// Where the number fields of a data line lie, for widths 1 to 8: then all
// five fields lie in a line's first 80 columns. A field's bytes, loaded as
// 8 bytes and cut to the width by `key_mask`, are its key.
struct field_layout {
    std::size_t width = 0;
    std::size_t pair_width = 0;
    std::size_t fields_end = 0;  // one past the fifth field's last column
    mask128 columns;        // every column of the five number fields
    mask128 first_columns;  // each field's first column
    mask128 last_columns;   // each field's last column
    std::uint64_t key_mask = 0;
};

inline constexpr std::size_t widest_bulk_field = 8;

// The number fields' columns of a line shape as bytes, so that a line is
// checked against the shape a vector at a time: 0xFF where the line must
// hold a digit (`digit`), a blank (`blank`), or a byte other than '0'
// (`not_zero`: a number's first digit, unless it is its field's last
// column); 0 where it may hold anything. The fields end within 80 columns.
struct shape_bytes {
    static constexpr std::size_t size = 96;
    alignas(32) std::uint8_t digit[size] = {};
    alignas(32) std::uint8_t blank[size] = {};
    alignas(32) std::uint8_t not_zero[size] = {};
};

// The layout for `width` (1 to 8).
constexpr field_layout make_field_layout(std::size_t width) noexcept {
    field_layout layout;
    layout.width = width;
    layout.pair_width = width + static_cast<std::size_t>(value_field_width);
    layout.fields_end = (pairs_per_data_line - 1) * layout.pair_width + width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::size_t first = static_cast<std::size_t>(pair) * layout.pair_width;
        layout.columns = layout.columns | (bits_below(first + width) & ~bits_below(first));
        layout.first_columns = layout.first_columns | (bits_below(first + 1) & ~bits_below(first));
        layout.last_columns = layout.last_columns | (bits_below(first + width) & ~bits_below(first + width - 1));
    }
    // The key's first `width` bytes, in memory order.
    const std::uint64_t low_bytes = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
    layout.key_mask = std::endian::native == std::endian::little ? low_bytes : ~(~std::uint64_t{0} >> (8 * width));
    return layout;
}

inline std::uint64_t load_key(const char* field) noexcept {
    std::uint64_t key = 0;
    std::memcpy(&key, field, sizeof key);
    return key;
}

// Which keys the scan wants to see. A number field of blanks and then digits
// without a leading zero (a canonical field) holds number n exactly when
// its key equals n written right-aligned in the field. One wanted number:
// its key. Several: a bit per key hash, set for each wanted number's key.
struct key_matcher {
    std::uint64_t key = 0;  // 0 matches no canonical field
    const std::uint64_t* filter = nullptr;  // set: the filter decides, not `key`
    int filter_shift = 64;
};

inline std::size_t key_hash(std::uint64_t key, int shift) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);
}

inline bool filter_has(const key_matcher& matcher, std::uint64_t key) noexcept {
    const std::size_t hash = key_hash(key, matcher.filter_shift);
    return ((matcher.filter[hash / 64] >> (hash % 64)) & 1) != 0;
}

// What a chunk of 256 bytes holds: no byte at or above a threshold, a line end.
inline constexpr std::size_t chunk_bytes = 256;
struct chunk_summary {
    bool all_below;
    bool has_line_end;
};

struct bulk_paths {
    // Moves `begin` over whole lines that cannot matter outside a block and
    // stops at a line start that may, or at a line that may be cut as too
    // long. Returns false when the input ended first.
    bool (*pass_lines)(line_reader& reader, const line_start_filter& filter) noexcept;
    // Moves `begin` over data lines whose number fields are all canonical
    // and none of whose keys the matcher wants (one wanted key, or a filter);
    // stops at any other line, and where the buffered bytes end. Null where
    // this is no faster than the line-by-line rules.
    void (*pass_data_lines)(line_reader& reader, const field_layout& layout, const key_matcher& matcher) noexcept;
    void (*pass_data_lines_filtered)(line_reader& reader, const field_layout& layout,
                                     const key_matcher& matcher) noexcept;
    // Reads a data line as simulations write it (regular_data_line.hpp):
    // `line_end` is the column of its line end, with at least 128 readable
    // bytes from `line` and 8 before it; `shape` the shape of the last line
    // read with it, which it updates. Returns its pairs, or 0 (and
    // `out.pairs` 0) for a line the number rules must read. Null where this
    // is no faster than they are.
    int (*read_regular_data_line)(const char* line, std::size_t line_end, const field_layout& layout,
                                regular_line_shape& shape, regular_data_line& out) noexcept;
    // Reads the lines that follow in `reader` as read_regular_data_line does,
    // while each is a regular data line as long as the one `shape` holds and
    // its line end (a line feed) lies in the buffered bytes, at most `most`
    // of them, into `out`; moves `begin` past them. Returns how many. The
    // lines lie one after the other from where `begin` was, each
    // shape.line_end + 1 bytes. Null where read_regular_data_line is.
    std::size_t (*read_regular_data_lines)(line_reader& reader, const field_layout& layout, regular_line_shape& shape,
                                         regular_data_line* out, std::size_t most) noexcept;
};

// The bulk paths built for `level`, which must be supported.
const bulk_paths& bulk_paths_for(simd_level level) noexcept;

const bulk_paths& portable_bulk_paths() noexcept;
const bulk_paths& sse2_bulk_paths() noexcept;
const bulk_paths& avx2_bulk_paths() noexcept;
const bulk_paths& avx512_bulk_paths() noexcept;

}  // namespace korlix
