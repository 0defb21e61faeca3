#include "extract/file_summary.hpp"

#include <algorithm>
#include <unordered_map>

#include "extract/bulk_paths.hpp"
#include "extract/number_fields.hpp"
#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"
#include "extract/value_extremes.hpp"

namespace korlix {

namespace {

constexpr std::size_t first_line_chars = 40;

std::string_view without_line_end(std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

// A type's first line as the report shows it.
std::string shown_line(std::string_view text) { return std::string(trimmed(text).substr(0, first_line_chars)); }

// One pass over lines that summarizes them into `summary`.
struct summary_scan {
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
    decltype(bulk_paths::read_regular_data_line) read_regular = nullptr;
    decltype(bulk_paths::read_regular_data_lines) read_regular_lines = nullptr;
    field_layout layout;
    regular_line_shape shape;
};

// Readies `p` for reading data lines of width `width`.
void choose_line_reading(summary_scan& p, std::int64_t width) {
    p.width = width;
    if (width < 1 || width > static_cast<std::int64_t>(widest_bulk_field)) return;
    const bulk_paths& paths = bulk_paths_for(best_simd_level());
    p.read_regular = paths.read_regular_data_line;
    p.read_regular_lines = paths.read_regular_data_lines;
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
bool within_limit(summary_scan& p, bool block_opened, std::uint32_t lines = 1) {
    if (p.most_number_bytes == 0 || ((p.lines_to_check += lines) < lines_between_checks && !block_opened)) return true;
    p.lines_to_check = 0;
    return number_bytes(p.summary) <= p.most_number_bytes;
}

void end_block(summary_scan& p) { p.open = nullptr; }

void open_block(summary_scan& p, std::string_view type_line) {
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

// True when `line` is a data line read whole, into `read`.
bool read_regular_line(summary_scan& p, std::string_view line, regular_data_line& read) {
    return p.read_regular != nullptr && line.ends_with('\n') &&
           p.read_regular(line.data(), line.size() - 1, p.layout, p.shape, read) != 0;
}

// The numbers of a data line read whole.
void take_line_numbers(summary_scan& p, const regular_data_line& read) {
    p.open->repeats += add_numbers_met(p.open->numbers, read.numbers, read.pairs, p.stamp);
}

// The values of a data line read whole, `line` its text.
void take_line_values(summary_scan& p, std::string_view line, const regular_data_line& read) {
    type_summary& type = *p.open;
    // Mostly every value of the line lies between the extremes.
    const scaled_range range = range_of(type);
    const bool within_range = read.pairs == pairs_per_data_line
                                  ? within(read, pairs_per_data_line, range, type.no_value)
                                  : within(read, read.pairs, range, type.no_value);
    if (!within_range) take_batch_values(type, p.layout, line.data(), line.size(), &read, 1);
}

// A data line read whole.
void take_regular_line(summary_scan& p, std::string_view line, const regular_data_line& read) {
    ++p.open->data_lines;
    take_line_numbers(p, read);
    take_line_values(p, line, read);
}

// Data lines read whole many at a time, `line_bytes` each from `first`.
// Mostly their numbers run on from line to line, five a line, and all
// their values lie between the extremes (or hold no number): both are seen
// at once.
void take_regular_lines(summary_scan& p, const char* first, std::size_t line_bytes, const regular_data_line* lines,
                      std::size_t count) {
    type_summary& type = *p.open;
    type.data_lines += count;
    std::uint32_t off_run = 0;
    int pairs_missing = 0;
    const scaled_range range = range_of(type);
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
        take_batch_values(type, p.layout, first, line_bytes, lines, count);
    }
    const bool one_run = pairs_missing == 0 && off_run == 0 &&
                         add_rising_run(type.numbers, lines[0].numbers[0], static_cast<std::uint32_t>(count * pairs_per_data_line), p.stamp);
    if (!one_run) {
        for (std::size_t i = 0; i < count; ++i) take_line_numbers(p, lines[i]);
    }
}

// A data line's text (up to a NUL byte, if any).
void take_data_line(summary_scan& p, std::string_view text) {
    type_summary& type = *p.open;
    ++type.data_lines;
    const std::int64_t pair_width = p.width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_number_field(text, first, p.width);
        if (!number) break;
        if (add_number(type.numbers, *number, p.stamp).met_before) ++type.repeats;
        const std::string_view field = value_text(columns(text, first + p.width, static_cast<std::int64_t>(text.size())));
        plain_decimal decimal;
        double whole = 0;
        if (read_plain_decimal(field, decimal)) {
            if (take_fortran_value(p.summary.fortran, field, static_cast<std::size_t>(value_field_width), true, decimal,
                                   whole)) {
                take_value(type, whole, std::nullopt);
            } else {
                take_plain_value(type, decimal);
            }
            continue;
        }
        std::optional<double> value = read_any_floating_point(field);
        if (value && take_fortran_value(p.summary.fortran, field, static_cast<std::size_t>(value_field_width), false,
                                        decimal, whole)) {
            value = whole;
        }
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

// The regular data lines that follow a regular data line of the open block, as
// long as they are as long as it, read many at a time. False when the
// part's limit stopped it.
bool read_regular_lines(line_reader& reader, summary_scan& p) {
    constexpr std::size_t most = 32;
    regular_data_line lines[most];
    for (;;) {
        const char* const first = reader.block + reader.begin;
        const std::size_t line_bytes = p.shape.line_end + 1;
        const std::size_t count = p.read_regular_lines(reader, p.layout, p.shape, lines, most);
        p.summary.lines += count;
        if (count != 0) take_regular_lines(p, first, line_bytes, lines, count);
        if (!within_limit(p, false, static_cast<std::uint32_t>(count))) return false;
        if (count < most) return true;
    }
}

// The lines after the header to the end of `reader`. False when the part's
// limit stopped it.
bool summarize_lines(line_reader& reader, summary_scan& p) {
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
        regular_data_line plain;
        const bool whole = (p.open != nullptr || eligible) && read_regular_line(p, line, plain);
        const std::string_view text = whole ? line : text_of(line);
        const bool data = whole || read_whole_number(text).has_value();
        const auto take = [&] {
            if (whole) {
                take_regular_line(p, line, plain);
            } else {
                take_data_line(p, text);
            }
        };
        if (p.open != nullptr && data) {
            take();
            if (!within_limit(p, false)) return false;
            if (whole && !read_regular_lines(reader, p)) return false;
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
    summary_scan p{summary, label_reads, 0, {}, nullptr, 0, false, 0, 0, nullptr, nullptr, {}, {}};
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
    summary_scan p{summary, label_reads, 0, {}, nullptr, 0, false, most_number_bytes, 0, nullptr, nullptr, {}, {}};
    summary.number_width = width;
    choose_line_reading(p, width);
    const bool whole = summarize_lines(*reader, p);
    summary.bytes = counting.bytes;
    return whole;
}

}  // namespace korlix
