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

enum class data_line { not_data, without_wanted, with_wanted };

// Searches a line of a data block for the wanted number. A line that begins
// with a whole number is a data line; its first pair, in column order, whose
// number field holds `wanted` gives `value`, the text from the start of its
// value field: a value is not confined to its field but runs to wherever the
// number ends. The search stops at the first field that holds no number.
//
// A NUL byte ends the text of a line. No number reads past one, so only a
// field that starts behind it differs from reading the whole line, and the
// NUL is looked for once a pair matches.
data_line search_data_line(std::string_view line, std::int64_t width, std::int32_t wanted,
                           std::string_view& value) noexcept {
    const std::int64_t pair_width = width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_whole_number(columns(line, first, width));
        if (!number) {
            // Pair 1's field begins the line: when it holds a number, so does the line.
            if (pair == 0 && !read_whole_number(line)) return data_line::not_data;
            return data_line::without_wanted;
        }
        if (*number == wanted) {
            const std::string_view text = text_of(line);
            if (first >= static_cast<std::int64_t>(text.size())) return data_line::without_wanted;
            value = columns(text, first + width, static_cast<std::int64_t>(text.size()));
            return data_line::with_wanted;
        }
    }
    return data_line::without_wanted;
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
                std::string_view value;
                const data_line found = search_data_line(line, width, wanted, value);
                if (found == data_line::not_data) break;
                if (found == data_line::with_wanted) {
                    if (!write_record(csv, label, value)) return;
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
