// Reading a regular data line whole (regular_data_line.hpp), written once over
// an instruction set `Isa` as the bulk paths are (bulk_paths.inl, which
// must come first); included by each bulk_paths_*.cpp.

namespace korlix {
namespace {

// The columns of the value fields of a data line, and the first column
// after each of them, for a number width from 1 to 8.
struct value_columns {
    mask128 columns;
    mask128 last_columns;
    mask128 after;
};

constexpr value_columns make_value_columns(std::size_t width) noexcept {
    value_columns value;
    const std::size_t pair_width = width + static_cast<std::size_t>(value_field_width);
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::size_t first = static_cast<std::size_t>(pair) * pair_width + width;
        const std::size_t end = first + static_cast<std::size_t>(value_field_width);
        value.columns = value.columns | (bits_below(end) & ~bits_below(first));
        value.last_columns = value.last_columns | (bits_below(end) & ~bits_below(end - 1));
        value.after = value.after | (bits_below(end + 1) & ~bits_below(end));
    }
    return value;
}

// The `value_field_width` bits of `mask` from bit `first` (below 118).
KORLIX_INLINE_ALWAYS unsigned value_bits(mask128 mask, std::size_t first) noexcept {
    const std::uint64_t bits = first < 64 ? (mask.low >> first) | (first == 0 ? 0 : mask.high << (64 - first))
                                          : mask.high >> (first - 64);
    return static_cast<unsigned>(bits) & ((1u << value_field_width) - 1);
}

// The number of a field of blanks and then digits that reach its last
// column, from its key.
KORLIX_INLINE_ALWAYS std::int32_t field_number(std::uint64_t key, std::size_t width) noexcept {
    // Blanks and the bytes past the field become zeros; the field's last
    // column the last byte.
    return static_cast<std::int32_t>(regular_data_line_detail::eight_digits(key << (8 * (8 - width))));
}

// How to read a value whose first digit and point (value_field_width: none)
// lie in these columns of its field.
constexpr regular_value_shape value_shape(unsigned first, unsigned point) noexcept {
    regular_value_shape shape;
    // The eight bytes read hold columns 2 to 9.
    constexpr unsigned first_read = value_field_width - 8;
    if (first < first_read) {
        shape.wide = true;
    } else if (point == value_field_width) {
        shape.kept = ~std::uint64_t{0} << (8 * (first - first_read));
    } else {
        const unsigned point_byte = point - first_read;
        shape.before_point = (std::uint64_t{1} << (8 * point_byte)) - 1;
        shape.from_point = (std::uint64_t{1} << (8 * (point_byte + 1))) - 1;
        shape.kept = ~std::uint64_t{0} << (8 * (first - first_read + 1));
    }
    // The field's column c is byte 6 + c of the sixteen bytes; its digits
    // from the last back.
    unsigned into = 16;
    for (unsigned column = value_field_width; column-- > first;) {
        if (column != point) shape.digit_bytes[--into] = static_cast<std::uint8_t>(16 - value_field_width + column);
    }
    while (into != 0) shape.digit_bytes[--into] = 0x80;
    return shape;
}

// Bytes 0 to 7 take a number field of `width` columns, right-aligned.
constexpr void set_number_bytes(std::uint8_t (&bytes)[16], std::size_t width) noexcept {
    for (std::size_t i = 0; i < 16; ++i) {
        bytes[i] = i < 8 && i + width >= 8 ? static_cast<std::uint8_t>(i + width - 8) : std::uint8_t{0x80};
    }
}

// Every value shape, by its first digit's column and its point's
// (value_field_width: none), made once: a line of a new shape copies its
// values' shapes instead of making them, which is most of the work where
// values vary from line to line.
// A field of asterisks is first and point value_field_width: it reads no
// digits.
struct value_shape_table {
    regular_value_shape shapes[value_field_width + 1][value_field_width + 1];
    // With a number width of 6, the lane bytes of a pair (a 128-bit lane:
    // its number's digits into bytes 0 to 7, its value's into 8 to 15).
    alignas(16) std::uint8_t lanes[value_field_width + 1][value_field_width + 1][16];
    // The number bytes for each number width (1 to 8).
    alignas(16) std::uint8_t number_bytes[9][16];
};

constexpr value_shape_table make_value_shape_table() noexcept {
    value_shape_table table{};
    for (std::size_t width = 1; width <= 8; ++width) set_number_bytes(table.number_bytes[width], width);
    regular_value_shape& none = table.shapes[value_field_width][value_field_width];
    for (std::uint8_t& byte : none.digit_bytes) byte = 0x80;
    for (int i = 0; i < 16; ++i) table.lanes[value_field_width][value_field_width][i] = i < 8 ? table.number_bytes[6][i] : 0x80;
    for (unsigned first = 0; first < value_field_width; ++first) {
        for (unsigned point = first + 1; point <= value_field_width; ++point) {
            // A point is followed by a digit: never in the last column.
            if (point == value_field_width - 1) continue;
            table.shapes[first][point] = value_shape(first, point);
            for (int i = 0; i < 16; ++i) {
                table.lanes[first][point][i] = i < 8 ? table.number_bytes[6][i] : table.shapes[first][point].digit_bytes[i];
            }
        }
    }
    return table;
}

inline constexpr value_shape_table value_shapes = make_value_shape_table();

// A value field of asterisks: no number, and no decimals a value has (so
// never within a range of values).
inline constexpr regular_pair no_number{value_field_width, value_field_width, no_decimals, false, 0};

// A value's first digit, point and decimals, from the columns within its
// field of its first byte that is no blank, its sign, and its points (as
// bits). False when it is no plain decimal: more than one point, more than
// eight digits without one, or no digit before the point.
KORLIX_INLINE_ALWAYS bool take_value_columns(unsigned first_taken, bool negative, unsigned point_bits,
                                             regular_pair& read) noexcept {
    const unsigned first_digit = first_taken + (negative ? 1 : 0);
    if ((point_bits & (point_bits - 1)) != 0) return false;
    const unsigned point_column =
        point_bits != 0 ? static_cast<unsigned>(std::countr_zero(point_bits)) : value_field_width;
    if (point_bits == 0 && first_digit < value_field_width - 8) return false;
    if (point_column <= first_digit) return false;
    read.first = static_cast<std::uint8_t>(first_digit);
    read.point = static_cast<std::uint8_t>(point_column);
    read.decimals = static_cast<std::uint8_t>(point_bits != 0 ? value_field_width - 1 - point_column : 0);
    read.negative = negative;
    return true;
}

// take_shape for a number width of 6, where each pair takes sixteen bytes:
// a pair's columns are a 16-bit lane of the masks, all pairs checked at
// once (pair_lanes.inl).
template <class Isa>
bool take_shape_in_lanes(int pairs, std::size_t line_end, mask128 blanks, mask128 digits, mask128 minus,
                         mask128 points, mask128 stars, regular_line_shape& shape) noexcept {
    shape.line_end = 0;
    pair_lane_columns columns;
    if (!Isa::check_pair_lanes(pairs, blanks, digits, minus, points, stars, columns)) return false;
    for (int pair = 0; pair < pairs; ++pair) std::memcpy(&shape.line.pair[pair], &columns.pairs[pair], 4);
    constexpr std::size_t line_width = pairs_per_data_line * 16;
    if (pairs == pairs_per_data_line && line_end > line_width && !has_bit(blanks, line_width)) return false;
    shape.tables = false;
    shape.line.pairs = pairs;
    shape.line_end = line_end;
    ++shape.number;
    return true;
}

// Checks a line whose shape is new and keeps its shape, the columns aside.
// False when it is no regular data line.
inline bool take_shape(const field_layout& layout, const value_columns& values, int pairs, std::size_t line_end,
                       mask128 blanks, mask128 digits, mask128 minus, mask128 points, mask128 stars,
                       regular_line_shape& shape) noexcept {
    shape.line_end = 0;  // no shape, unless this one is whole
    const std::size_t pair_width = layout.pair_width;
    const std::size_t line_width = pairs_per_data_line * pair_width;
    const mask128 within = bits_below(static_cast<std::size_t>(pairs) * pair_width);
    // Number fields: blanks, then digits up to the last column.
    const mask128 number_columns = layout.columns & within;
    const mask128 numbers = number_columns & ~blanks;
    mask128 wrong = (numbers & ~digits) | (layout.last_columns & within & ~numbers) |
                    (next_column(numbers) & number_columns & ~numbers);
    // Value fields: blanks, then an optional minus and digits with an
    // optional point, up to the last column, and a blank after it (the
    // line end after the last pair, or a blank after the fifth).
    const mask128 value_columns = values.columns & within;
    const mask128 taken = value_columns & ~blanks;
    // Value fields all asterisks: they hold no number.
    mask128 starred{};
    if (any(stars & value_columns)) {
        constexpr unsigned whole_field = (1u << value_field_width) - 1;
        for (int pair = 0; pair < pairs; ++pair) {
            const std::size_t value_first = static_cast<std::size_t>(pair) * pair_width + layout.width;
            if (value_bits(stars, value_first) == whole_field) {
                starred = starred | (bits_below(value_first + value_field_width) & ~bits_below(value_first));
            }
        }
    }
    const mask128 signs = minus & taken;
    const mask128 dots = points & taken;
    wrong = wrong | (values.last_columns & within & ~taken) | (next_column(taken) & value_columns & ~taken) |
            (taken & ~(digits | signs | dots | starred)) | (values.after & within & ~blanks) |
            (signs & next_column(taken)) | (next_column(signs) & ~digits) | (dots & ~next_column(digits)) |
            (next_column(dots) & ~digits);
    if (any(wrong)) return false;
    if (pairs == pairs_per_data_line && line_end > line_width && !has_bit(blanks, line_width)) return false;

    for (int pair = 0; pair < pairs; ++pair) {
        const std::size_t value_first = static_cast<std::size_t>(pair) * pair_width + layout.width;
        regular_pair& read = shape.line.pair[pair];
        if (value_bits(starred, value_first) != 0) {
            read = no_number;
            continue;
        }
        const auto first_taken = static_cast<unsigned>(std::countr_zero(value_bits(taken, value_first)));
        if (!take_value_columns(first_taken, has_bit(signs, value_first + first_taken), value_bits(dots, value_first),
                                read)) {
            return false;
        }
    }
    shape.tables = false;
    shape.line.pairs = pairs;
    shape.line_end = line_end;
    ++shape.number;
    return true;
}

// How to read the values, numbers and lanes of the shape's lines, for the
// second line of it and those after.
inline void make_tables(const field_layout& layout, regular_line_shape& shape) noexcept {
    const int pairs = shape.line.pairs;
    for (int pair = 0; pair < pairs; ++pair) {
        const regular_pair& read = shape.line.pair[pair];
        shape.values[pair] = value_shapes.shapes[read.first][read.point];
    }
    std::memcpy(shape.number_bytes, value_shapes.number_bytes[layout.width], sizeof shape.number_bytes);
    shape.lanes = layout.pair_width == 16 && pairs == pairs_per_data_line;
    for (int pair = 0; pair < 4 && shape.lanes; ++pair) {
        shape.lanes = !shape.values[pair].wide;
        shape.lane_signs[2 * pair] = 0;
        shape.lane_signs[2 * pair + 1] = shape.line.pair[pair].negative ? -1 : 0;
        const regular_pair& read = shape.line.pair[pair];
        std::memcpy(shape.lane_bytes + 16 * pair, value_shapes.lanes[read.first][read.point], 16);
    }
    shape.tables = true;
}

// The number of the pair at `first` and the digits of its value, of shape
// `value`, into `number` and `read` (whose sign is set): one byte shuffle
// where the instruction set has them, else eight bytes of a field at a
// time.
template <class Isa>
KORLIX_INLINE_ALWAYS void read_pair(const char* first, const field_layout& layout, const std::uint8_t* number_bytes,
                                    const regular_value_shape& value, std::int32_t& number, regular_pair& read) noexcept {
    std::int64_t digits = 0;
    if constexpr (Isa::byte_shuffles) {
        if (!value.wide) {
            const auto [number_digits, value_digits] =
                Isa::pair_digits(first, first + layout.width + value_field_width, number_bytes, value.digit_bytes);
            number = static_cast<std::int32_t>(number_digits);
            digits = static_cast<std::int64_t>(value_digits);
        }
    }
    if (!Isa::byte_shuffles || value.wide) {
        number = field_number(load_key(first) & layout.key_mask, layout.width);
        digits = static_cast<std::int64_t>(regular_value_digits(first + layout.width, read, value));
    }
    read.digits = read.negative ? -digits : digits;
}

// The numbers and value digits of a line whose shape is new, from the
// columns of their digits and points, each pair as read_pair reads it; or,
// where byte shuffles work lane by lane and the line is five pairs of
// sixteen bytes, the first four with one shuffle, each lane's picks taken
// from the table of value shapes.
template <class Isa>
KORLIX_INLINE_ALWAYS void read_new_pairs(const char* line, const field_layout& layout, const regular_line_shape& shape,
                                         int pairs, regular_data_line& out) noexcept {
    int pair = 0;
    if constexpr (Isa::byte_shuffles) {
        const regular_pair* const taken = shape.line.pair;
        constexpr unsigned first_read = value_field_width - 8;  // a value's first digit before it: wide
        if (layout.pair_width == 16 && pairs == pairs_per_data_line && taken[0].first >= first_read &&
            taken[1].first >= first_read && taken[2].first >= first_read && taken[3].first >= first_read) {
            const std::uint8_t* const lanes[4] = {
                value_shapes.lanes[taken[0].first][taken[0].point], value_shapes.lanes[taken[1].first][taken[1].point],
                value_shapes.lanes[taken[2].first][taken[2].point], value_shapes.lanes[taken[3].first][taken[3].point]};
            alignas(64) std::uint64_t read[8];
            Isa::new_lane_pair_digits(line, lanes, read);
            for (; pair < 4; ++pair) {
                out.pair[pair] = taken[pair];
                out.numbers[pair] = static_cast<std::int32_t>(read[2 * pair]);
                const auto digits = static_cast<std::int64_t>(read[2 * pair + 1]);
                out.pair[pair].digits = taken[pair].negative ? -digits : digits;
            }
        }
    }
    for (; pair < pairs; ++pair) {
        regular_pair& read = out.pair[pair];
        read = shape.line.pair[pair];
        read_pair<Isa>(line + static_cast<std::size_t>(pair) * layout.pair_width, layout,
                       value_shapes.number_bytes[layout.width], value_shapes.shapes[read.first][read.point],
                       out.numbers[pair], read);
    }
}

// The numbers and value digits of the line's pairs, read as its shape says:
// `Pairs` of them, or `count` when `Pairs` is 0.
template <class Isa, int Pairs>
KORLIX_INLINE_ALWAYS void read_pairs(const char* line, const field_layout& layout, const regular_line_shape& shape,
                                     int count, regular_data_line& out) noexcept {
    const int pairs = Pairs != 0 ? Pairs : count;
    int pair = 0;
    if constexpr (Isa::byte_shuffles && Pairs == pairs_per_data_line) {
        if (shape.lanes) {
            alignas(64) std::uint64_t lanes[8];
            Isa::lane_pair_digits(line, shape.lane_bytes, shape.lane_signs, lanes);
            for (; pair < 4; ++pair) {
                regular_pair& read = out.pair[pair];
                // Its first digit, point, decimals and sign: four bytes.
                std::memcpy(&read, &shape.line.pair[pair], 4);
                out.numbers[pair] = static_cast<std::int32_t>(lanes[2 * pair]);
                read.digits = static_cast<std::int64_t>(lanes[2 * pair + 1]);
            }
        }
    }
    for (; pair < pairs; ++pair) {
        regular_pair& read = out.pair[pair];
        read = shape.line.pair[pair];
        read_pair<Isa>(line + static_cast<std::size_t>(pair) * layout.pair_width, layout, shape.number_bytes,
                       shape.values[pair], out.numbers[pair], read);
    }
}

template <class Isa, std::size_t Width>
KORLIX_INLINE_ALWAYS int read_regular_data_line_of_width(const char* line, std::size_t line_end, const field_layout& given,
                                  regular_line_shape& shape, regular_data_line& out) noexcept {
    static constexpr field_layout constant_layout = make_field_layout(Width == 0 ? 1 : Width);
    static constexpr value_columns constant_values = make_value_columns(Width == 0 ? 1 : Width);
    const field_layout& layout = Width == 0 ? given : constant_layout;
    const std::size_t pair_width = layout.pair_width;
    const std::size_t line_width = pairs_per_data_line * pair_width;

    // The pairs before the line end: five, or as many as end exactly there.
    int pairs = pairs_per_data_line;
    if (line_end < line_width) {
        if (line_end == 0 || line_end % pair_width != 0) return 0;
        pairs = static_cast<int>(line_end / pair_width);
    } else if (line_end >= 128) {
        return 0;
    }

    const typename Isa::bytes64 low = Isa::load(line);
    const typename Isa::bytes64 high = Isa::load(line + 64);
    const mask128 digits{Isa::in_range(low, '0', '9'), Isa::in_range(high, '0', '9')};
    // The shape of the line before: the same bytes where it had no digit,
    // digits where it had them.
    bool same_shape = false;
    if (line_end == shape.line_end) {
        const mask128 same{Isa::same_bytes(low, Isa::load(shape.pattern)), Isa::same_bytes(high, Isa::load(shape.pattern + 64))};
        const mask128 slots{shape.digit_slots[0], shape.digit_slots[1]};
        same_shape = !any(bits_below(line_end) & ~((same & ~slots) | (digits & slots)));
    }
    if (!same_shape) {
        const mask128 before_end = bits_below(line_end);
        const mask128 blanks = mask128{Isa::equal(low, ' '), Isa::equal(high, ' ')} & before_end;
        const mask128 minus = mask128{Isa::equal(low, '-'), Isa::equal(high, '-')} & before_end;
        const mask128 points = mask128{Isa::equal(low, '.'), Isa::equal(high, '.')} & before_end;
        const mask128 stars = mask128{Isa::equal(low, '*'), Isa::equal(high, '*')} & before_end;
        const value_columns values = Width == 0 ? make_value_columns(layout.width) : constant_values;
        const bool taken = pair_width == 16
                               ? take_shape_in_lanes<Isa>(pairs, line_end, blanks, digits, minus, points, stars, shape)
                               : take_shape(layout, values, pairs, line_end, blanks, digits, minus, points, stars, shape);
        if (!taken) return 0;
        // The line as the next one's pattern: the bytes already loaded (those
        // past its end are never compared).
        Isa::store(shape.pattern, low);
        Isa::store(shape.pattern + 64, high);
        const mask128 slots = digits & bits_below(static_cast<std::size_t>(pairs) * pair_width);
        shape.digit_slots[0] = slots.low, shape.digit_slots[1] = slots.high;
        read_new_pairs<Isa>(line, layout, shape, pairs, out);
        out.pairs = pairs;
        out.shape = shape.number;
        return pairs;
    }

    if (!shape.tables) make_tables(layout, shape);
    if (pairs == pairs_per_data_line) {
        read_pairs<Isa, pairs_per_data_line>(line, layout, shape, pairs, out);
    } else {
        read_pairs<Isa, 0>(line, layout, shape, pairs, out);
    }
    out.pairs = pairs;
    out.shape = shape.number;
    return pairs;
}

template <class Isa>
int read_regular_data_line(const char* line, std::size_t line_end, const field_layout& layout, regular_line_shape& shape,
                         regular_data_line& out) noexcept {
    out.pairs = 0;
    switch (layout.width) {
    case 6: return read_regular_data_line_of_width<Isa, 6>(line, line_end, layout, shape, out);
    case 8: return read_regular_data_line_of_width<Isa, 8>(line, line_end, layout, shape, out);
    default: return read_regular_data_line_of_width<Isa, 0>(line, line_end, layout, shape, out);
    }
}

template <class Isa, std::size_t Width>
std::size_t read_regular_data_lines_of_width(line_reader& reader, const field_layout& layout, regular_line_shape& shape,
                                           regular_data_line* out, std::size_t most) noexcept {
    const std::size_t line_end = shape.line_end;
    if (line_end == 0) return 0;
    std::size_t count = 0;
    while (count < most && reader.begin + line_end < reader.end) {
        const char* const line = reader.block + reader.begin;
        if (line[line_end] != '\n' || read_regular_data_line_of_width<Isa, Width>(line, line_end, layout, shape, out[count]) == 0) {
            break;
        }
        reader.begin += line_end + 1;
        ++count;
    }
    if (count != 0) restart_line_ends(reader);
    return count;
}

template <class Isa>
std::size_t read_regular_data_lines(line_reader& reader, const field_layout& layout, regular_line_shape& shape,
                                  regular_data_line* out, std::size_t most) noexcept {
    switch (layout.width) {
    case 6: return read_regular_data_lines_of_width<Isa, 6>(reader, layout, shape, out, most);
    case 8: return read_regular_data_lines_of_width<Isa, 8>(reader, layout, shape, out, most);
    default: return read_regular_data_lines_of_width<Isa, 0>(reader, layout, shape, out, most);
    }
}

}  // namespace
}  // namespace korlix
