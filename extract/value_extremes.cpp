#include "extract/value_extremes.hpp"

namespace korlix {

void take_value(type_summary& type, double value, std::optional<plain_decimal> decimal) {
    if (!type.lowest_value || value < *type.lowest_value) type.lowest_value = value, type.lowest_plain = decimal;
    if (!type.highest_value || value > *type.highest_value) type.highest_value = value, type.highest_plain = decimal;
}

// A plain value with as many decimals as both extremes lies between them
// when its digits do; most values do.
void take_plain_value(type_summary& type, const plain_decimal& decimal) {
    if (type.lowest_plain && type.highest_plain && type.lowest_plain->decimals == decimal.decimals &&
        type.highest_plain->decimals == decimal.decimals && decimal.digits >= type.lowest_plain->digits &&
        decimal.digits <= type.highest_plain->digits) {
        return;
    }
    take_value(type, plain_decimal_value(decimal), decimal);
}

namespace {

// An extreme scaled, or `outside`: an extreme may have come from a field
// the general rules read, with more digits than a value field holds, which
// eight decimals more would carry past 2^63.
std::int64_t scaled_extreme(const plain_decimal& extreme) {
    if (extreme.decimals > scaled_decimals) return outside;
    const std::int64_t most = INT64_MAX / scale_units[extreme.decimals];
    if (extreme.digits > most || extreme.digits < -most) return outside;
    return scaled(extreme.digits, extreme.decimals);
}

}  // namespace

scaled_range range_of(const type_summary& type) {
    if (!type.lowest_plain || !type.highest_plain) return {};
    const std::int64_t lowest = scaled_extreme(*type.lowest_plain);
    const std::int64_t highest = scaled_extreme(*type.highest_plain);
    if (lowest == outside || highest == outside) return {};
    return {lowest, highest};
}

// A range as the digits of values with `decimals` decimals that lie in it:
// `low` to `low + span` (unsigned, wrapping). False when none can.
bool digits_within(const scaled_range& range, unsigned decimals, std::uint64_t& low, std::uint64_t& span) {
    if (decimals > scaled_decimals || range.lowest > range.highest) return false;
    const std::int64_t unit = scale_units[decimals];
    const auto rounded_up = [unit](std::int64_t a) { return a / unit + (a % unit != 0 && a > 0 ? 1 : 0); };
    const auto rounded_down = [unit](std::int64_t a) { return a / unit - (a % unit != 0 && a < 0 ? 1 : 0); };
    const std::int64_t first = rounded_up(range.lowest);
    const std::int64_t last = rounded_down(range.highest);
    if (first > last) return false;
    low = static_cast<std::uint64_t>(first);
    span = static_cast<std::uint64_t>(last) - low;
    return true;
}

// Whether every value of `count` data lines of one shape and five pairs
// lies within `range` or holds no number (those counted in `no_values`);
// with `off_run` as take_regular_lines makes it. Lines of one shape have
// each pair's decimals alike, and its number field or none alike: each
// column's values are held to the range as bounds on their digits.
bool one_shape_within(const regular_data_line* lines, std::size_t count, const scaled_range& range,
                      std::uint32_t& no_values, std::uint32_t& off_run) {
    std::uint64_t low[pairs_per_data_line] = {};
    std::uint64_t span[pairs_per_data_line] = {};
    bool within = true;
    std::uint32_t none = 0;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const regular_pair& model = lines[0].pair[pair];
        if (!has_number(model)) {
            ++none;
            low[pair] = 0;
            span[pair] = UINT64_MAX;
        } else {
            within = digits_within(range, model.decimals, low[pair], span[pair]) && within;
        }
    }
    const auto base = static_cast<std::uint32_t>(lines[0].numbers[0]);
    for (std::size_t i = 0; i < count; ++i) {
        const regular_data_line& line = lines[i];
        const auto line_base = base + static_cast<std::uint32_t>(i * pairs_per_data_line);
        for (int pair = 0; pair < pairs_per_data_line; ++pair) {
            off_run |= static_cast<std::uint32_t>(line.numbers[pair]) ^ (line_base + static_cast<std::uint32_t>(pair));
            within &= static_cast<std::uint64_t>(line.pair[pair].digits) - low[pair] <= span[pair];
        }
    }
    no_values = none * static_cast<std::uint32_t>(count);
    return within;
}

// The same for lines of several shapes, or of fewer pairs (then
// `pairs_missing` is 1 and their numbers are no run).
bool lines_within(const regular_data_line* lines, std::size_t count, const scaled_range& range, std::uint32_t& no_values,
                  std::uint32_t& off_run, int& pairs_missing) {
    bool within = true;
    const auto base = static_cast<std::uint32_t>(lines[0].numbers[0]);
    for (std::size_t i = 0; i < count; ++i) {
        const regular_data_line& line = lines[i];
        if (line.pairs != pairs_per_data_line) {
            pairs_missing = 1;
            for (int pair = 0; pair < line.pairs; ++pair) within &= passes(line.pair[pair], range, no_values);
            continue;
        }
        const auto line_base = base + static_cast<std::uint32_t>(i * pairs_per_data_line);
        for (int pair = 0; pair < pairs_per_data_line; ++pair) {
            off_run |= static_cast<std::uint32_t>(line.numbers[pair]) ^ (line_base + static_cast<std::uint32_t>(pair));
            within &= passes(line.pair[pair], range, no_values);
        }
    }
    return within;
}

// The values of data lines read whole many at a time (`line_bytes` each
// from `first`) that lie outside the type's extremes. Of them only the
// lowest and the highest can change the extremes: each is found by its
// digits scaled to eight decimals (exact, and in the order of the values),
// the first of equals as a value at a time would keep it, and only those
// two are taken. Fields without a number are counted.
void take_batch_values(type_summary& type, const field_layout& layout, const char* first, std::size_t line_bytes,
                       const regular_data_line* lines, std::size_t count) {
    bool any = false;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::size_t lowest_at = 0;  // line * pairs_per_data_line + pair
    std::size_t highest_at = 0;
    const auto value_of = [&](std::size_t at) {
        const std::size_t line = at / pairs_per_data_line;
        const auto pair = at % pairs_per_data_line;
        return regular_pair_value(first + line * line_bytes + pair * layout.pair_width + layout.width,
                                lines[line].pair[pair]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (int pair = 0; pair < lines[i].pairs; ++pair) {
            const regular_pair& value = lines[i].pair[pair];
            const std::size_t at = i * pairs_per_data_line + static_cast<std::size_t>(pair);
            if (!has_number(value)) {
                ++type.no_value;
                continue;
            }
            const std::int64_t v = scaled(value.digits, value.decimals);
            if (v == outside) {
                take_plain_value(type, value_of(at));
                continue;
            }
            if (!any || v < lowest) lowest = v, lowest_at = at;
            if (!any || v > highest) highest = v, highest_at = at;
            any = true;
        }
    }
    if (!any) return;
    const scaled_range range = range_of(type);
    if (!holds(range, lowest)) take_plain_value(type, value_of(lowest_at));
    if (!holds(range, highest)) take_plain_value(type, value_of(highest_at));
}

}  // namespace korlix
