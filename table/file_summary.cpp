/*
 * Goes through a transient once and gathers its counts, step labels and, for each type, its
 * numbers and range of values. After the header, summarize_transient sorts the lines: a date or
 * time keyword takes the next line as its label, a line beginning with a whole number is data, and
 * another line may name the type of a block. open_block finds or adds that type, take_data_line
 * reads the pairs into it, and end_block lets go of it. They share one pass, which must have a
 * type open before a data line is taken.
 */
#include "table/file_summary.hpp"

#include <algorithm>
#include <unordered_map>

#include "extract/number_fields.hpp"
#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

namespace {

constexpr std::size_t first_line_chars = 40;

std::string_view without_line_end(std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    // The cut comes after the trimming, so a text cut here may still end in a blank.
    return std::string(text.substr(0, first_line_chars));
}

struct pass {
    file_summary& summary;
    std::int64_t width = 0;
    // From a type's key to its index in summary.types, which stays right when the vector moves its
    // elements.
    std::unordered_map<std::string, std::size_t> type_of;
    type_summary* open = nullptr;  // the type whose block is open
    std::uint16_t stamp = 0;       // the open block's, for its type's numbers
    bool labels_seen = false;
};

void end_block(pass& p) { p.open = nullptr; }

void open_block(pass& p, std::string_view type_line) {
    const std::string_view text = without_line_end(text_of(type_line));
    // Blanks are kept, so keys that differ only in blanks are different types. A short line gives
    // a short key, which key_is_usable turns down.
    std::string key(text.substr(0, data_type_chars));
    auto [at, added] = p.type_of.emplace(key, p.summary.types.size());
    if (added) {
        p.summary.types.emplace_back();
        p.summary.types.back().key = std::move(key);
        p.summary.types.back().first_line = trimmed(text);
    }
    // Set only after a new type may have been added, since emplace_back can move the types and
    // leave an older pointer dangling.
    p.open = &p.summary.types[at->second];
    // A number met twice with the block's stamp is a repeat; the stamps
    // are cleared before they go round.
    if (p.open->blocks != 0 && p.open->blocks % stamp_count == 0) clear_stamps(p.open->numbers);
    // Stamps run from 1 to stamp_count. The first block gets 1; after stamp_count blocks the old
    // stamps are cleared and the next block gets 1 again.
    p.stamp = static_cast<std::uint16_t>(p.open->blocks % stamp_count + 1);
    ++p.open->blocks;
}

void take_value(type_summary& type, double value, std::optional<plain_decimal> decimal) {
    // The plain decimal is stored beside its extreme, or emptied when the value had none, so that
    // take_plain_value never compares with the digits of an older extreme.
    if (!type.lowest_value || value < *type.lowest_value) type.lowest_value = value, type.lowest_plain = decimal;
    if (!type.highest_value || value > *type.highest_value) type.highest_value = value, type.highest_plain = decimal;
}

// A plain value with as many decimals as both extremes lies between them
// when its digits do; most values do.
void take_plain_value(type_summary& type, const plain_decimal& decimal) {
    // With extremes 1.00 and 5.00, held as 100 and 500 with two decimals, 3.25 is 325 and is
    // passed over without becoming a double.
    if (type.lowest_plain && type.highest_plain && type.lowest_plain->decimals == decimal.decimals &&
        type.highest_plain->decimals == decimal.decimals && decimal.digits >= type.lowest_plain->digits &&
        decimal.digits <= type.highest_plain->digits) {
        return;
    }
    take_value(type, plain_decimal_value(decimal), decimal);
}

void take_data_line(pass& p, std::string_view line) {
    type_summary& type = *p.open;
    ++type.data_lines;
    const std::string_view text = text_of(line);
    const std::int64_t pair_width = p.width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        // With a number width of 8 and a value width of 12, pairs would begin at 0, 20 and 40.
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_number_field(text, first, p.width);
        // The first pair without a number ends the line, so a last line may be only partly filled.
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
            // The number itself has already been counted; only its value is missing from the
            // range.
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

// Passes each read on to the real source and adds up what came back, so the size is known even for
// input that cannot be measured beforehand.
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

void summarize_transient(byte_source transient, file_summary& summary) {
    counting_source counting{transient, 0};
    auto reader = std::make_unique<line_reader>();
    start_reading(*reader, byte_source{count_bytes, &counting});
    pass p{summary, 0, {}, nullptr, 0, false};
    std::string_view line;
    bool is_line = true;
    for (int i = 0; i < header_lines && (is_line = next_line(*reader, line)); ++i) {
        ++summary.lines;
        summary.header.emplace_back(without_line_end(line));
    }
    // line still holds the last header line, which gives the number width. A file that ends
    // earlier skips this and the loop below.
    if (is_line) summary.number_width = p.width = read_number_width(line);
    std::string label;
    bool eligible = false;  // the line before may open a block
    // A copy, because line is only a view and is read anew before the block can open.
    std::string eligible_line;
    while (is_line && next_line(*reader, line)) {
        ++summary.lines;
        const bool date = begins_with_keyword(line, date_keyword, date_keyword.size());
        if (date || begins_with_keyword(line, time_keyword, time_keyword.size())) {
            end_block(p);
            eligible = false;
            // A keyword on the last line has no label line and is not counted as a pair.
            if (!next_line(*reader, line)) break;
            ++summary.lines;
            std::optional<time_point> point;
            if (date) {
                ++summary.date_pairs;
                std::string_view text = text_of(line).substr(0, date_chars);
                label.assign(text.substr(0, text.find('\n')));
                point = read_label(label, true);
            } else {
                ++summary.time_pairs;
                const std::optional<double> time = read_floating_point(text_of(line));
                char text[fixed_point_max_chars];
                // The time is written anew in fixed point, not copied from the file; one that
                // cannot be read leaves the label empty.
                label.assign(text, time ? write_fixed_point(*time, text) : 0);
                point = read_label(label, false);
            }
            if (!point) ++summary.odd_labels;
            if (!p.labels_seen) summary.first_label = label;
            summary.last_label = label;
            p.labels_seen = true;
            continue;
        }
        const bool data = read_whole_number(text_of(line)).has_value();
        if (p.open != nullptr && data) {
            take_data_line(p, line);
            continue;
        }
        end_block(p);
        // A block opens when data directly follows a possible type line, so of several text lines
        // only the last names the type. Right after a step's label eligible is false, and even a
        // line beginning with a whole number is then kept as a type line.
        if (data && eligible) {
            open_block(p, eligible_line);
            take_data_line(p, line);
            eligible = false;
            continue;
        }
        eligible = true;
        eligible_line.assign(line);
    }
    end_block(p);
    summary.bytes = counting.bytes;
}

}  // namespace korlix
