// The bulk paths, written once over an instruction set `Isa` that gives, for
// 64 bytes at a time:
//   Isa::bytes64 Isa::load(const char*)               64 bytes, unaligned
//   uint64_t Isa::equal(bytes64, char)                 bit i: byte i equals
//   uint64_t Isa::in_range(bytes64, uchar lo, uchar hi) bit i: lo <= byte i <= hi
// and for 256 bytes at a time:
//   chunk_summary Isa::summarize(const char*, uchar threshold)
// and, where `Isa::checks_shape_bytes`, for a line's number fields:
//   bool Isa::fits_shape(const char* line, shape_bytes, fields_end)
// Each file that builds them (bulk_paths_*.cpp) includes this inside its
// instruction set's target region; everything here has internal linkage, so
// the builds never mix.

// The per-line checks must be part of the line loop, whatever the
// compiler's size estimates say.
#if defined(_MSC_VER) && !defined(__clang__)
#define KORLIX_INLINE_ALWAYS __forceinline
#else
#define KORLIX_INLINE_ALWAYS [[gnu::always_inline]] inline
#endif

namespace korlix {
namespace {

// 24 stretches after the one with the last line end seen: the line may reach
// 2047 characters and be cut, which the line-by-line path must do. A chunk
// of 256 bytes passed over whole counts its line ends as in its last
// stretch, up to 255 bytes late, and a line end is seen up to 63 bytes
// late: still well before a line is 2047 characters long.
constexpr std::size_t most_bytes_after_line_end = 24 * stretch;
static_assert(most_bytes_after_line_end + chunk_bytes + stretch < max_line_chars);

template <class Isa, bool by_threshold>
std::uint64_t may_matter_mask(const typename Isa::bytes64& bytes, const line_start_filter& filter) noexcept {
    if constexpr (by_threshold) {
        return Isa::in_range(bytes, filter.threshold, 0xff);
    } else {
        std::uint64_t mask = 0;
        for (int i = 0; i < filter.count; ++i) mask |= Isa::equal(bytes, static_cast<char>(filter.bytes[i]));
        return mask;
    }
}

// The start of the line that holds the byte before `at`, looking no further
// back than `floor`, which is a line start.
std::size_t line_start_before(const line_reader& reader, std::size_t at, std::size_t floor) noexcept {
    while (at > floor && reader.block[at - 1] != '\n') --at;
    return at;
}

template <class Isa, bool by_threshold>
bool pass_lines(line_reader& reader, const line_start_filter& filter) noexcept {
    for (;;) {
        const std::size_t first = reader.begin;  // a line start
        if (first < reader.end) {
            if (may_matter(filter, reader.block[first])) {
                restart_line_ends(reader);
                return true;
            }
            // Stretches aligned in memory; a line starts one byte after a
            // line end. Bits up to `first` are not looked at again.
            const auto misalignment = reinterpret_cast<std::uintptr_t>(reader.block + first) % stretch;
            std::size_t at = first - misalignment;
            std::uint64_t carry = 0;
            std::uint64_t after_first = ~std::uint64_t{0} << misalignment << 1;
            std::size_t last_line_end_at = at;
            while (at < reader.end) {
                if constexpr (by_threshold) {
                    // A chunk with no byte at the threshold starts no line
                    // that matters.
                    if (at % chunk_bytes == 0 && at + chunk_bytes <= reader.end) {
                        const chunk_summary chunk = Isa::summarize(reader.block + at, filter.threshold);
                        if (chunk.all_below) {
                            if (chunk.has_line_end) last_line_end_at = at + chunk_bytes - stretch;
                            carry = reader.block[at + chunk_bytes - 1] == '\n';
                            after_first = ~std::uint64_t{0};
                            at += chunk_bytes;
                            if (at - last_line_end_at >= most_bytes_after_line_end) {
                                reader.begin = line_start_before(reader, at, first);
                                restart_line_ends(reader);
                                return true;
                            }
                            continue;
                        }
                    }
                }
                const typename Isa::bytes64 bytes = Isa::load(reader.block + at);
                const std::uint64_t line_ends = Isa::equal(bytes, '\n');
                const std::uint64_t starts = ((line_ends << 1) | carry) & after_first;
                const std::uint64_t found = starts & may_matter_mask<Isa, by_threshold>(bytes, filter);
                if (found != 0) {
                    // Past `end` lie zeros, which never matter.
                    reader.begin = at + static_cast<std::size_t>(std::countr_zero(found));
                    restart_line_ends(reader);
                    return true;
                }
                carry = line_ends >> 63;
                after_first = ~std::uint64_t{0};
                last_line_end_at = line_ends != 0 ? at : last_line_end_at;
                if (at - last_line_end_at >= most_bytes_after_line_end) {
                    reader.begin = line_start_before(reader, at, first);
                    restart_line_ends(reader);
                    return true;
                }
                at += stretch;
            }
        }
        // The last line read may go on in the next read; its first byte,
        // when read, has been looked at and is looked at again.
        reader.begin = line_start_before(reader, reader.end, first);
        if (!read_more(reader)) {
            // A last line without a line end, which does not matter.
            reader.begin = reader.end;
            restart_line_ends(reader);
            return false;
        }
    }
}

template <class Isa>
bool pass_lines_dispatch(line_reader& reader, const line_start_filter& filter) noexcept {
    return filter.by_threshold ? pass_lines<Isa, true>(reader, filter) : pass_lines<Isa, false>(reader, filter);
}

// True when a field's number (the bits of `columns`, each field ending at
// one of `last`) is canonical: blanks, then digits, the first of them not a
// zero unless it is the last. The non-blank columns of each field must be
// digits, must reach its last column and must not be followed by a blank.
KORLIX_INLINE_ALWAYS bool canonical(mask128 columns, mask128 last, mask128 blanks, mask128 digits, mask128 zeros) noexcept {
    const mask128 taken = columns & ~blanks;
    const mask128 after_taken = next_column(taken);
    const mask128 wrong = (taken & ~digits) | (last & ~taken) | (after_taken & columns & ~taken) |
                          (taken & ~after_taken & zeros & ~last);
    return !any(wrong);
}

// The shape of the last line found canonical: most data lines of a block
// have the same non-blank columns as the line before them.
struct line_shape {
    std::size_t line_end = 0;  // 0: none yet
    mask128 taken;             // its non-blank field columns
    mask128 first_taken;       // of each field, the first, unless it is the last column
};

// The bytes of `shape`, a shape of whole lines, for Isa::fits_shape.
[[maybe_unused]] void make_shape_bytes(const field_layout& layout, const line_shape& shape, shape_bytes& bytes) noexcept {
    for (std::size_t column = 0; column < shape_bytes::size; ++column) {
        const bool taken = has_bit(shape.taken, column);
        bytes.digit[column] = taken ? 0xFF : 0;
        bytes.blank[column] = has_bit(layout.columns, column) && !taken ? 0xFF : 0;
        bytes.not_zero[column] = has_bit(shape.first_taken, column) ? 0xFF : 0;
    }
}

// The number of whole fields in a line whose line end is at column
// `line_end`, when each of them is canonical; 0 when one is not, when a field
// holds the line end but does not begin there, or when no field is whole.
// A line with the shape of the last canonical one needs only digits there
// and no zero at the start of a number.
KORLIX_INLINE_ALWAYS int canonical_fields(const field_layout& layout, std::size_t line_end, mask128 blanks, mask128 digits,
                            mask128 zeros, line_shape& shape) noexcept {
    if (line_end >= layout.fields_end) {
        const mask128 taken = layout.columns & ~blanks;
        if (line_end == shape.line_end && ((taken.low ^ shape.taken.low) | (taken.high ^ shape.taken.high)) == 0) {
            return any((taken & ~digits) | (shape.first_taken & zeros)) ? 0 : pairs_per_data_line;
        }
        if (!canonical(layout.columns, layout.last_columns, blanks, digits, zeros)) return 0;
        shape.line_end = line_end;
        shape.taken = taken;
        shape.first_taken = taken & ~next_column(taken) & ~layout.last_columns;
        return pairs_per_data_line;
    }
    if (has_bit(layout.columns, line_end) && !has_bit(layout.first_columns, line_end)) return 0;
    const mask128 before_end = bits_below(line_end);
    const mask128 last = layout.last_columns & before_end;
    return canonical(layout.columns & before_end, last, blanks, digits, zeros) ? count(last) : 0;
}

// 1 when the matcher wants the key: a number, to be or-ed without branches.
template <bool filtered>
KORLIX_INLINE_ALWAYS unsigned wanted_key(const key_matcher& matcher, std::uint64_t key) noexcept {
    if constexpr (filtered) {
        return filter_has(matcher, key) ? 1u : 0u;
    } else {
        return key == matcher.key ? 1u : 0u;
    }
}

template <bool filtered>
KORLIX_INLINE_ALWAYS bool holds_wanted_key(const field_layout& layout, const key_matcher& matcher, const char* line, int fields) noexcept {
    if (fields == pairs_per_data_line) {
        const std::size_t step = layout.pair_width;
        const std::uint64_t mask = layout.key_mask;
        return (wanted_key<filtered>(matcher, load_key(line) & mask) |
                wanted_key<filtered>(matcher, load_key(line + step) & mask) |
                wanted_key<filtered>(matcher, load_key(line + 2 * step) & mask) |
                wanted_key<filtered>(matcher, load_key(line + 3 * step) & mask) |
                wanted_key<filtered>(matcher, load_key(line + 4 * step) & mask)) != 0;
    }
    unsigned wanted = 0;
    for (int field = 0; field < fields; ++field) {
        wanted |= wanted_key<filtered>(matcher, load_key(line + field * layout.pair_width) & layout.key_mask);
    }
    return wanted != 0;
}

// Line ends come from aligned stretches, as the line reader finds them, so
// that finding the next line does not wait for the checks of this one.
// `Width` 6 or 8 (the common widths) makes the layout constants the
// compiler can fold; 0 takes the given one.
template <class Isa, bool filtered, std::size_t Width>
void pass_data_lines_of_width(line_reader& reader, const field_layout& given, const key_matcher& matcher) noexcept {
    static constexpr field_layout constant = make_field_layout(Width == 0 ? 1 : Width);
    const field_layout& layout = Width == 0 ? given : constant;
    std::size_t at = reader.begin;
    if (at < reader.end) {
        const auto misalignment = reinterpret_cast<std::uintptr_t>(reader.block + at) % stretch;
        std::size_t stretch_at = at - misalignment;
        std::uint64_t line_ends = Isa::equal(Isa::load(reader.block + stretch_at), '\n') & (~std::uint64_t{0} << misalignment);
        line_shape shape;
        // The shape as bytes, where the instruction set checks a line on
        // them: most lines have the shape of the line before. Made whenever
        // a line takes a new shape, so always that of `shape`.
        shape_bytes shape_as_bytes;
        for (;;) {
            while (line_ends == 0) {
                stretch_at += stretch;
                if (stretch_at >= reader.end) goto done;
                line_ends = Isa::equal(Isa::load(reader.block + stretch_at), '\n');
            }
            // Past `end` lie zeros: a line end found is in the block.
            const std::size_t line_end = stretch_at + static_cast<std::size_t>(std::countr_zero(line_ends)) - at;
            if (line_end >= 128) break;
            const char* const line = reader.block + at;
            int fields = pairs_per_data_line;
            if (!Isa::checks_shape_bytes || line_end != shape.line_end || shape.line_end == 0 ||
                !Isa::fits_shape(line, shape_as_bytes, layout.fields_end)) {
                const typename Isa::bytes64 low = Isa::load(line);
                const typename Isa::bytes64 high = Isa::load(line + 64);
                const mask128 blanks{Isa::equal(low, ' '), Isa::equal(high, ' ')};
                const mask128 digits{Isa::in_range(low, '0', '9'), Isa::in_range(high, '0', '9')};
                const mask128 zeros{Isa::equal(low, '0'), Isa::equal(high, '0')};
                fields = canonical_fields(layout, line_end, blanks, digits, zeros, shape);
                // A whole line that gets here and is canonical has taken a
                // new shape: one with the shape before fits its bytes.
                if (Isa::checks_shape_bytes && fields == pairs_per_data_line && line_end >= layout.fields_end) {
                    make_shape_bytes(layout, shape, shape_as_bytes);
                }
            }
            if (fields == 0 || holds_wanted_key<filtered>(layout, matcher, line, fields)) break;
            at += line_end + 1;
            line_ends &= line_ends - 1;
        }
    }
done:
    reader.begin = at;
    restart_line_ends(reader);
}

template <class Isa, bool filtered>
void pass_data_lines(line_reader& reader, const field_layout& layout, const key_matcher& matcher) noexcept {
    switch (layout.width) {
    case 6: return pass_data_lines_of_width<Isa, filtered, 6>(reader, layout, matcher);
    case 8: return pass_data_lines_of_width<Isa, filtered, 8>(reader, layout, matcher);
    default: return pass_data_lines_of_width<Isa, filtered, 0>(reader, layout, matcher);
    }
}

}  // namespace
}  // namespace korlix

#include "extract/regular_data_line.inl"

namespace korlix {
namespace {

template <class Isa>
constexpr bulk_paths bulk_paths_of{pass_lines_dispatch<Isa>, pass_data_lines<Isa, false>, pass_data_lines<Isa, true>,
                                   read_regular_data_line<Isa>, read_regular_data_lines<Isa>};

}  // namespace
}  // namespace korlix
