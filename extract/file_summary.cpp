#include "extract/file_summary.hpp"

#include <algorithm>
#include <unordered_map>

#include "extract/bulk_paths.hpp"
#include "extract/number_fields.hpp"
#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

namespace {

constexpr std::size_t first_line_chars = 40;

std::string_view without_line_end(std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

// A type's first line as the report shows it.
std::string shown_line(std::string_view text) { return std::string(trimmed(text).substr(0, first_line_chars)); }

struct pass {
    file_summary& summary;
    label_test label_reads;
    std::int64_t width = 0;
    std::unordered_map<std::string, std::size_t> type_of;
    type_summary* open = nullptr;  // the type whose block is open
    std::uint16_t stamp = 0;       // the open block's, for its type's numbers
    bool labels_seen = false;
    // A part read beside another stops when its numbers take more than
    // this (0: no limit); checked every so many data lines.
    std::size_t most_number_bytes = 0;
    std::uint32_t lines_to_check = 0;
    // Data lines as simulations write them are read whole, where the
    // processor has a way to (null: every line by the number rules).
    decltype(bulk_paths::read_plain_data_line) read_plain = nullptr;
    decltype(bulk_paths::read_plain_data_lines) read_plain_lines = nullptr;
    field_layout layout;
    plain_line_shape shape;
};

// Readies `p` for reading data lines of width `width`.
void choose_line_reading(pass& p, std::int64_t width) {
    p.width = width;
    if (width < 1 || width > static_cast<std::int64_t>(widest_bulk_field)) return;
    const bulk_paths& paths = bulk_paths_for(best_simd_level());
    p.read_plain = paths.read_plain_data_line;
    p.read_plain_lines = paths.read_plain_data_lines;
    p.layout = make_field_layout(static_cast<std::size_t>(width));
}

constexpr std::uint32_t lines_between_checks = 4096;

std::size_t number_bytes(const file_summary& summary) {
    std::size_t bytes = 0;
    for (const type_summary& type : summary.types) bytes += type.numbers.bytes;
    return bytes;
}

// False when the part's numbers have grown past its limit: looked at when a
// block opens, and every so many data lines (`lines` more now).
bool within_limit(pass& p, bool block_opened, std::uint32_t lines = 1) {
    if (p.most_number_bytes == 0 || ((p.lines_to_check += lines) < lines_between_checks && !block_opened)) return true;
    p.lines_to_check = 0;
    return number_bytes(p.summary) <= p.most_number_bytes;
}

void end_block(pass& p) { p.open = nullptr; }

void open_block(pass& p, std::string_view type_line) {
    const std::string_view text = without_line_end(text_of(type_line));
    std::string key(text.substr(0, data_type_chars));
    auto [at, added] = p.type_of.emplace(key, p.summary.types.size());
    if (added) {
        p.summary.types.emplace_back();
        p.summary.types.back().key = std::move(key);
        p.summary.types.back().first_line = shown_line(text);
    }
    p.open = &p.summary.types[at->second];
    // A number met twice with the block's stamp is a repeat; the stamps
    // are cleared before they go round.
    if (p.open->blocks != 0 && p.open->blocks % stamp_count == 0) clear_stamps(p.open->numbers);
    p.stamp = static_cast<std::uint16_t>(p.open->blocks % stamp_count + 1);
    ++p.open->blocks;
}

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

// True when `line` is a data line read whole, into `read`.
bool read_plain_line(pass& p, std::string_view line, plain_data_line& read) {
    return p.read_plain != nullptr && line.ends_with('\n') &&
           p.read_plain(line.data(), line.size() - 1, p.layout, p.shape, read) != 0;
}

// Values in one unit: a plain decimal's digits scaled to eight decimals
// (a value field holds nine digits at most, so they fit). A value that
// holds no number, or has more decimals, is scaled to `outside`, which no
// range holds.
constexpr int scaled_decimals = 8;
constexpr std::int64_t outside = INT64_MIN;

// What a digit of a value with so many decimals is in that unit.
constexpr std::int64_t scale_units[scaled_decimals + 1] = {100'000'000, 10'000'000, 1'000'000, 100'000, 10'000,
                                                           1'000,       100,        10,        1};

inline std::int64_t scaled(std::int64_t digits, unsigned decimals) {
    return decimals <= scaled_decimals ? digits * scale_units[decimals] : outside;
}

// The type's extremes scaled, while both are plain decimals: a plain value
// lies between them when its scaled digits do, whatever its decimals.
// Empty (lowest above highest) otherwise.
struct plain_range {
    std::int64_t lowest = 1;
    std::int64_t highest = 0;
};

// An extreme scaled, or `outside`: an extreme may have come from a field
// the general rules read, with more digits than a value field holds, which
// eight decimals more would carry past 2^63.
std::int64_t scaled_extreme(const plain_decimal& extreme) {
    if (extreme.decimals > scaled_decimals) return outside;
    const std::int64_t most = INT64_MAX / scale_units[extreme.decimals];
    if (extreme.digits > most || extreme.digits < -most) return outside;
    return scaled(extreme.digits, extreme.decimals);
}

plain_range range_of(const type_summary& type) {
    if (!type.lowest_plain || !type.highest_plain) return {};
    const std::int64_t lowest = scaled_extreme(*type.lowest_plain);
    const std::int64_t highest = scaled_extreme(*type.highest_plain);
    if (lowest == outside || highest == outside) return {};
    return {lowest, highest};
}

inline bool holds(const plain_range& range, std::int64_t value) {
    return value != outside && value >= range.lowest && value <= range.highest;
}

// Whether a value of a line read whole changes nothing: it lies within
// `range`, or holds no number (counted in `no_values`).
inline bool passes(const plain_pair& value, const plain_range& range, std::uint32_t& no_values) {
    const bool none = !has_number(value);
    no_values += none ? 1 : 0;
    return none || holds(range, scaled(value.digits, value.decimals));
}

// True when the first `pairs` values of `read` lie within `range` or hold
// no number, which are then counted in `no_values`.
inline bool within(const plain_data_line& read, int pairs, const plain_range& range, std::uint64_t& no_values) {
    bool all = true;
    std::uint32_t none = 0;
    for (int pair = 0; pair < pairs; ++pair) all &= passes(read.pair[pair], range, none);
    if (all) no_values += none;
    return all;
}

// A range as the digits of values with `decimals` decimals that lie in it:
// `low` to `low + span` (unsigned, wrapping). False when none can.
bool digits_within(const plain_range& range, unsigned decimals, std::uint64_t& low, std::uint64_t& span) {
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
// with `off_run` as take_plain_lines makes it. Lines of one shape have
// each pair's decimals alike, and its number field or none alike: each
// column's values are held to the range as bounds on their digits.
bool one_shape_within(const plain_data_line* lines, std::size_t count, const plain_range& range,
                      std::uint32_t& no_values, std::uint32_t& off_run) {
    std::uint64_t low[pairs_per_data_line] = {};
    std::uint64_t span[pairs_per_data_line] = {};
    bool within = true;
    std::uint32_t none = 0;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const plain_pair& model = lines[0].pair[pair];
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
        const plain_data_line& line = lines[i];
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
bool lines_within(const plain_data_line* lines, std::size_t count, const plain_range& range, std::uint32_t& no_values,
                  std::uint32_t& off_run, int& pairs_missing) {
    bool within = true;
    const auto base = static_cast<std::uint32_t>(lines[0].numbers[0]);
    for (std::size_t i = 0; i < count; ++i) {
        const plain_data_line& line = lines[i];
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

// The numbers of a data line read whole.
void take_line_numbers(pass& p, const plain_data_line& read) {
    p.open->repeats += add_numbers_met(p.open->numbers, read.numbers, read.pairs, p.stamp);
}

// The values of data lines read whole many at a time (`line_bytes` each
// from `first`) that lie outside the type's extremes. Of them only the
// lowest and the highest can change the extremes: each is found by its
// digits scaled to eight decimals (exact, and in the order of the values),
// the first of equals as a value at a time would keep it, and only those
// two are taken. Fields without a number are counted.
void take_batch_values(pass& p, const char* first, std::size_t line_bytes, const plain_data_line* lines,
                       std::size_t count) {
    type_summary& type = *p.open;
    bool any = false;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::size_t lowest_at = 0;  // line * pairs_per_data_line + pair
    std::size_t highest_at = 0;
    const auto value_of = [&](std::size_t at) {
        const std::size_t line = at / pairs_per_data_line;
        const auto pair = at % pairs_per_data_line;
        return plain_pair_value(first + line * line_bytes + pair * p.layout.pair_width + p.layout.width,
                                lines[line].pair[pair]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (int pair = 0; pair < lines[i].pairs; ++pair) {
            const plain_pair& value = lines[i].pair[pair];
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
    const plain_range range = range_of(type);
    if (!holds(range, lowest)) take_plain_value(type, value_of(lowest_at));
    if (!holds(range, highest)) take_plain_value(type, value_of(highest_at));
}

// The values of a data line read whole, `line` its text.
void take_line_values(pass& p, std::string_view line, const plain_data_line& read) {
    type_summary& type = *p.open;
    // Mostly every value of the line lies between the extremes.
    const plain_range range = range_of(type);
    const bool within_range = read.pairs == pairs_per_data_line
                                  ? within(read, pairs_per_data_line, range, type.no_value)
                                  : within(read, read.pairs, range, type.no_value);
    if (!within_range) take_batch_values(p, line.data(), line.size(), &read, 1);
}

// A data line read whole.
void take_plain_line(pass& p, std::string_view line, const plain_data_line& read) {
    ++p.open->data_lines;
    take_line_numbers(p, read);
    take_line_values(p, line, read);
}

// Data lines read whole many at a time, `line_bytes` each from `first`.
// Mostly their numbers run on from line to line, five a line, and all
// their values lie between the extremes (or hold no number): both are seen
// at once.
void take_plain_lines(pass& p, const char* first, std::size_t line_bytes, const plain_data_line* lines,
                      std::size_t count) {
    type_summary& type = *p.open;
    type.data_lines += count;
    std::uint32_t off_run = 0;
    int pairs_missing = 0;
    const plain_range range = range_of(type);
    bool all_within = range.lowest <= range.highest;
    std::uint32_t no_values = 0;  // counted when all are within
    bool one_shape = lines[0].pairs == pairs_per_data_line;
    for (std::size_t i = 1; i < count && one_shape; ++i) one_shape = lines[i].shape == lines[0].shape;
    if (one_shape) {
        all_within = one_shape_within(lines, count, range, no_values, off_run) && all_within;
    } else {
        all_within = lines_within(lines, count, range, no_values, off_run, pairs_missing) && all_within;
    }
    if (all_within) {
        type.no_value += no_values;
    } else {
        take_batch_values(p, first, line_bytes, lines, count);
    }
    const bool one_run = pairs_missing == 0 && off_run == 0 &&
                         add_rising_run(type.numbers, lines[0].numbers[0], static_cast<std::uint32_t>(count * pairs_per_data_line), p.stamp);
    if (!one_run) {
        for (std::size_t i = 0; i < count; ++i) take_line_numbers(p, lines[i]);
    }
}

// A data line's text (up to a NUL byte, if any).
void take_data_line(pass& p, std::string_view text) {
    type_summary& type = *p.open;
    ++type.data_lines;
    const std::int64_t pair_width = p.width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_number_field(text, first, p.width);
        if (!number) break;
        if (add_number(type.numbers, *number, p.stamp).met_before) ++type.repeats;
        const std::string_view field = columns(text, first + p.width, static_cast<std::int64_t>(text.size()));
        plain_decimal decimal;
        if (read_plain_decimal(field, decimal)) {
            take_plain_value(type, decimal);
            continue;
        }
        const std::optional<double> value = read_any_floating_point(field);
        if (!value) {
            ++type.no_value;
            continue;
        }
        take_value(type, *value, std::nullopt);
    }
}

struct counting_source {
    byte_source source;
    std::uint64_t bytes = 0;
};

std::size_t count_bytes(void* context, char* into, std::size_t most) {
    auto& counting = *static_cast<counting_source*>(context);
    const std::size_t got = counting.source.read(counting.source.context, into, most);
    counting.bytes += got;
    return got;
}

}  // namespace

bool key_is_usable(const std::string& key) {
    return key.size() == data_type_chars && key.find_first_of(":,\"\r\n") == std::string::npos;
}

namespace {

// The plain data lines that follow a plain data line of the open block, as
// long as they are as long as it, read many at a time. False when the
// part's limit stopped it.
bool read_plain_lines(line_reader& reader, pass& p) {
    constexpr std::size_t most = 32;
    plain_data_line lines[most];
    for (;;) {
        const char* const first = reader.block + reader.begin;
        const std::size_t line_bytes = p.shape.line_end + 1;
        const std::size_t count = p.read_plain_lines(reader, p.layout, p.shape, lines, most);
        p.summary.lines += count;
        if (count != 0) take_plain_lines(p, first, line_bytes, lines, count);
        if (!within_limit(p, false, static_cast<std::uint32_t>(count))) return false;
        if (count < most) return true;
    }
}

// The lines after the header to the end of `reader`. False when the part's
// limit stopped it.
bool summarize_lines(line_reader& reader, pass& p) {
    file_summary& summary = p.summary;
    std::string_view line;
    std::string label;
    bool eligible = false;  // the line before may open a block
    std::string eligible_line;
    while (next_line(reader, line)) {
        ++summary.lines;
        const bool date = begins_with_keyword(line, date_keyword, date_keyword.size());
        if (date || begins_with_keyword(line, time_keyword, time_keyword.size())) {
            end_block(p);
            eligible = false;
            if (!next_line(reader, line)) break;
            ++summary.lines;
            if (date) {
                ++summary.date_pairs;
                // The whole line: the date and the time of day after it.
                const std::string_view text = text_of(line);
                label.assign(trimmed_end(text.substr(0, text.find('\n'))));
            } else {
                ++summary.time_pairs;
                const std::optional<double> time = read_floating_point(text_of(line));
                char text[fixed_point_max_chars];
                label.assign(text, time ? write_fixed_point(*time, text) : 0);
            }
            if (!p.label_reads(label, date)) ++summary.odd_labels;
            if (!p.labels_seen) summary.first_label = label;
            summary.last_label = label;
            p.labels_seen = true;
            continue;
        }
        plain_data_line plain;
        const bool whole = (p.open != nullptr || eligible) && read_plain_line(p, line, plain);
        const std::string_view text = whole ? line : text_of(line);
        const bool data = whole || read_whole_number(text).has_value();
        const auto take = [&] {
            if (whole) {
                take_plain_line(p, line, plain);
            } else {
                take_data_line(p, text);
            }
        };
        if (p.open != nullptr && data) {
            take();
            if (!within_limit(p, false)) return false;
            if (whole && !read_plain_lines(reader, p)) return false;
            continue;
        }
        end_block(p);
        if (data && eligible) {
            open_block(p, eligible_line);
            take();
            eligible = false;
            if (!within_limit(p, true)) return false;
            continue;
        }
        eligible = true;
        eligible_line.assign(line);
    }
    end_block(p);
    return true;
}

}  // namespace

void summarize_transient(byte_source transient, label_test label_reads, file_summary& summary) {
    counting_source counting{transient, 0};
    const auto reader = std::make_unique_for_overwrite<line_reader>();
    start_reading(*reader, byte_source{count_bytes, &counting});
    pass p{summary, label_reads, 0, {}, nullptr, 0, false, 0, 0, nullptr, nullptr, {}, {}};
    std::string_view line;
    bool is_line = true;
    for (int i = 0; i < header_lines && (is_line = next_line(*reader, line)); ++i) {
        ++summary.lines;
        summary.header.emplace_back(without_line_end(line));
    }
    if (is_line) {
        summary.number_width = read_number_width(line);
        choose_line_reading(p, summary.number_width);
        summarize_lines(*reader, p);
    }
    summary.bytes = counting.bytes;
}

bool summarize_part(byte_source part, std::int64_t width, std::size_t most_number_bytes, label_test label_reads,
                    file_summary& summary) {
    counting_source counting{part, 0};
    const auto reader = std::make_unique_for_overwrite<line_reader>();
    start_reading(*reader, byte_source{count_bytes, &counting});
    pass p{summary, label_reads, 0, {}, nullptr, 0, false, most_number_bytes, 0, nullptr, nullptr, {}, {}};
    summary.number_width = width;
    choose_line_reading(p, width);
    const bool whole = summarize_lines(*reader, p);
    summary.bytes = counting.bytes;
    return whole;
}

namespace {

void merge_type(type_summary& type, type_summary&& later) {
    type.blocks += later.blocks;
    type.data_lines += later.data_lines;
    add_numbers(type.numbers, later.numbers);
    type.repeats += later.repeats;
    type.no_value += later.no_value;
    // The first of equal extremes stays, as when one pass reads both.
    if (later.lowest_value && (!type.lowest_value || *later.lowest_value < *type.lowest_value)) {
        type.lowest_value = later.lowest_value;
        type.lowest_plain = later.lowest_plain;
    }
    if (later.highest_value && (!type.highest_value || *later.highest_value > *type.highest_value)) {
        type.highest_value = later.highest_value;
        type.highest_plain = later.highest_plain;
    }
}

}  // namespace

void merge_summary(file_summary& summary, file_summary&& later) {
    const bool labels_before = summary.date_pairs + summary.time_pairs != 0;
    const bool labels_later = later.date_pairs + later.time_pairs != 0;
    if (!labels_before && labels_later) summary.first_label = later.first_label;
    if (labels_later) summary.last_label = later.last_label;
    summary.bytes += later.bytes;
    summary.lines += later.lines;
    summary.date_pairs += later.date_pairs;
    summary.time_pairs += later.time_pairs;
    summary.odd_labels += later.odd_labels;
    for (type_summary& type : later.types) {
        const auto same = std::find_if(summary.types.begin(), summary.types.end(),
                                       [&](const type_summary& known) { return known.key == type.key; });
        if (same == summary.types.end()) {
            summary.types.push_back(std::move(type));
        } else {
            merge_type(*same, std::move(type));
        }
    }
}

}  // namespace korlix
