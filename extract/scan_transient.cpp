#include "extract/scan_transient.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

namespace {

// The date or time of the step being read, written first in every record.
struct label_text {
    std::size_t size = 0;
    char chars[max_line_chars + 1];
};

void set_date_label(label_text& label, std::string_view line) noexcept {
    std::string_view date = text_of(line).substr(0, date_chars);
    date = date.substr(0, date.find('\n'));
    label.size = date.copy(label.chars, date.size());
}

// A time that is not a number leaves the label empty.
void set_time_label(label_text& label, std::string_view line) noexcept {
    const std::optional<double> time = read_floating_point(text_of(line));
    label.size = time ? write_fixed_point(*time, label.chars) : 0;
}

std::int64_t read_number_width(std::string_view line7) noexcept {
    const std::string_view text = text_of(line7);
    if (!begins_with_keyword(text, number_width_keyword, number_width_keyword.size())) return default_number_width;
    const std::int32_t width = read_whole_number(text.substr(number_width_keyword.size())).value_or(0);
    return std::max<std::int32_t>(width, 0);
}

// Columns past the end of the text count as blank.
std::string_view columns(std::string_view text, std::int64_t first, std::int64_t count) noexcept {
    if (first >= static_cast<std::int64_t>(text.size())) return {};
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

// The value text of the first pair of a data line whose number field holds
// `wanted`; empty when no pair does. A value read is not confined to its
// field: it runs to wherever the number ends.
std::optional<std::string_view> find_wanted_value(std::string_view text, std::int64_t width,
                                                  std::int32_t wanted) noexcept {
    const std::int64_t pair_width = width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_whole_number(columns(text, first, width));
        if (!number) return std::nullopt;
        if (*number == wanted) return columns(text, first + width, static_cast<std::int64_t>(text.size()));
    }
    return std::nullopt;
}

bool write_record(record_sink csv, const label_text& label, std::string_view value_text) noexcept {
    char record[sizeof label.chars + 1 + fixed_point_max_chars + 1];
    std::memcpy(record, label.chars, label.size);
    std::size_t size = label.size;
    record[size++] = ',';
    if (const std::optional<double> value = read_floating_point(value_text)) size += write_fixed_point(*value, record + size);
    record[size++] = '\n';
    return csv.write(csv.context, std::string_view(record, size));
}

}  // namespace

void scan_transient(byte_source transient, record_sink csv, std::string_view type, std::int32_t wanted) noexcept {
    line_reader reader;
    start_reading(reader, transient);
    std::string_view line;
    for (int i = 0; i < header_lines; ++i) {
        if (!next_line(reader, line)) return;
    }
    const std::int64_t width = read_number_width(line);

    label_text label;
    bool have_line = next_line(reader, line);
    while (have_line) {
        if (begins_with_keyword(line, date_keyword, date_keyword.size())) {
            if (!next_line(reader, line)) return;
            set_date_label(label, line);
            have_line = next_line(reader, line);
        } else if (begins_with_keyword(line, time_keyword, time_keyword.size())) {
            if (!next_line(reader, line)) return;
            set_time_label(label, line);
            have_line = next_line(reader, line);
        } else if (begins_with_keyword(line, type, data_type_chars)) {
            // The data block: the line that ends it is tested again above.
            for (;;) {
                if (!next_line(reader, line)) return;
                const std::string_view text = text_of(line);
                if (!read_whole_number(text)) break;
                if (const std::optional<std::string_view> value = find_wanted_value(text, width, wanted)) {
                    if (!write_record(csv, label, *value)) return;
                    have_line = next_line(reader, line);
                    break;
                }
            }
        } else {
            have_line = next_line(reader, line);
        }
    }
}

}  // namespace korlix
