/*
 * Turns scan records into CSV text, either one row per step with a column per series or one line
 * per record. Both forms run alike: the start function prepares the table, the sink function hands
 * the scan a callback with the table as its context, and the finish function writes what is still
 * held after the last record. Text gathers in a text_buffer and leaves through write_text_of. A
 * failed write sets the table's `failed`, and the callback returns false from then on.
 */
#include "table/output/table_output.hpp"

#include <algorithm>
#include <cstring>

#include "extract/number_rules.hpp"

namespace korlix {

namespace {

// The characters that make a cell quoted are all below '-'.
bool is_unquoted_cell(std::string_view text) {
    // The cast keeps UTF-8 bytes of 0x80 and above out of the four comparisons where char is
    // signed.
    return std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < '-' && (c == ',' || c == '"' || c == '\r' || c == '\n');
    });
}

// The long list goes out in writes of about this size.
constexpr std::size_t long_list_flush_at = 1 << 20;

// The buffer is emptied even when the write fails, so the same text is not sent twice; the caller
// has to note the failure in its table.
bool write_text_of(std::FILE* out, text_buffer& text) {
    const bool written = std::fwrite(text.data, 1, text.size, out) == text.size;
    text.size = 0;
    return written;
}

// The row with its late cells in their columns.
void place_late_cells(wide_table& table) {
    // Needs the row already filled up to its last column, so that each column has a cell to index.
    // With four columns, a value b for column 2 and then a late a for column 0, the line is
    // "L,,,b,"; it splits into "", "", b, "" and becomes "L,a,,b,". The split starts behind
    // label_end because a quoted label may hold commas, which a number never does.
    std::vector<std::string_view> cells;
    const std::string_view row = text_of(table.line).substr(table.label_end + 1);
    for (std::size_t start = 0;;) {
        const std::size_t comma = row.find(',', start);
        cells.push_back(row.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    for (const auto& [column, text] : table.late_cells) cells[column] = text;
    // The cells are views into the line and the late texts, so the row is built in a string of its
    // own before either is cleared.
    std::string placed(text_of(table.line).substr(0, table.label_end));
    for (const std::string_view cell : cells) {
        placed += ',';
        placed += cell;
    }
    table.line.size = 0;
    append(table.line, placed);
    table.late_cells.clear();
}

void write_row(wide_table& table) {
    text_buffer& line = table.line;
    // One comma for each column after the last one written: with five columns and next_column at
    // 3, two are added.
    const std::size_t empty = table.rows.row_of.size() - table.next_column;
    std::memset(room_for(line, empty), ',', empty);
    line.size += empty;
    if (!table.late_cells.empty()) place_late_cells(table);
    append(line, "\n");
    if (!write_text_of(table.out, line)) table.failed = true;
}

}  // namespace

void append_csv_cell(std::string& out, std::string_view text) {
    if (is_unquoted_cell(text)) {
        out += text;
        return;
    }
    const std::size_t size = out.size();
    // Grows to the longest possible cell, then cuts back to what was written: a,b gets room for 8
    // characters and keeps the 5 of its quoted form.
    out.resize(size + csv_cell_chars(text));
    out.resize(static_cast<std::size_t>(put_csv_cell(out.data() + size, text) - out.data()));
}

namespace {

// True when a byte of the word is below '-', as every byte that makes a
// cell quoted is (and blanks are): the subtraction borrows into the top
// bit of the first such byte, which the byte itself does not set.
constexpr bool has_byte_below_dash(std::uint64_t word) noexcept {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101;
    // For a comma, 0x2C - 0x2D gives 0xFF, whose top bit is set. Masking with ~word drops bytes of
    // 0x80 and above, which have that bit themselves.
    return ((word - ones * '-') & ~word & (ones * 0x80)) != 0;
}

// True when the cell surely needs no quotes, looking at eight bytes at a
// time; false when it may (a byte below '-', checked one by one).
bool plainly_unquoted_cell(std::string_view text) noexcept {
    const std::size_t size = text.size();
    std::uint64_t word = 0;
    if (size < 8) {
        // Bytes not of the text are 0xFF, above '-'.
        if (size >= 4) {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, text.data(), 4);
            std::memcpy(&last, text.data() + size - 4, 4);
            word = first | std::uint64_t{last} << 32;
        } else {
            // An empty text leaves all bytes 0xFF and so counts as needing no quotes.
            word = ~std::uint64_t{0};
            for (const char c : text) word = word << 8 | static_cast<unsigned char>(c);
        }
        return !has_byte_below_dash(word);
    }
    // The last eight bytes are checked after the loop and may overlap the word before: 11
    // characters are read as bytes 0 to 7 and 3 to 10.
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        std::memcpy(&word, text.data() + at, 8);
        if (has_byte_below_dash(word)) return false;
    }
    std::memcpy(&word, text.data() + size - 8, 8);
    return !has_byte_below_dash(word);
}

}  // namespace

char* put_csv_cell(char* out, std::string_view text) {
    if (plainly_unquoted_cell(text)) return put_text(out, text);
    // Copied as it stands while looking for what needs quotes.
    bool quoted = false;
    // If quotes turn out to be needed, the cell is written again from its start over this copy, so
    // `out` must not overlap `text`.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = c;
        quoted |= static_cast<unsigned char>(c) < '-' && (c == ',' || c == '"' || c == '\r' || c == '\n');
    }
    if (!quoted) return out + text.size();
    *out++ = '"';
    for (const char c : text) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

void start_wide_table(wide_table& table, bool header) {
    const std::size_t count = series_count(*table.series);
    // Rows are numbered from 1, so 0 marks a series without a record yet.
    table.rows.row_of.assign(count, 0);
    if (!header) return;
    append(table.line, "label");
    for (std::size_t i = 0; i < count; ++i) {
        append(table.line, ",");
        append(table.line, column_name(*table.series, i));
        if (table.line.size >= long_list_flush_at && !write_text_of(table.out, table.line)) table.failed = true;
    }
    append(table.line, "\n");
    if (!write_text_of(table.out, table.line)) table.failed = true;
}

namespace {

template <value_digits digits>
bool take_wide_record(void* context, const scan_record& record) {
    wide_table& table = *static_cast<wide_table*>(context);
    const std::uint32_t column = record.series;
    // Decided before enter_row changes the grouping; the finished row must also be written before
    // its line and next_column are reset for the new one.
    const bool opens = opens_row(table.rows, record);
    if (opens && table.rows.row != 0) write_row(table);
    enter_row(table.rows, record, opens);
    if (opens) {
        std::string label;
        append_csv_cell(label, label_of(record, table.full_labels));
        table.line.size = 0;
        append(table.line, label);
        table.label_end = table.line.size;
        table.next_column = 0;
    }
    // The row's text has already passed this column, so the value waits in late_cells until
    // write_row. A record without a number still takes its place, as an empty text.
    if (column < table.next_column) {
        char text[value_max_chars];
        table.late_cells.emplace_back(column, std::string(text, write_value_of<digits>(table.values, record, text)));
        return !table.failed;
    }
    // The commas of the empty cells before it and its own, then its value.
    const std::size_t commas = column - table.next_column + 1;
    char* at = room_for(table.line, commas + value_max_chars);
    if (commas == 1) {
        *at = ',';
    } else {
        std::memset(at, ',', commas);
    }
    table.line.size += commas + write_value_of<digits>(table.values, record, at + commas);
    table.next_column = column + 1;
    return !table.failed;
}

}  // namespace

// The digits are read here once, so they must be set before this call. The sink keeps the table's
// address, so the table must stay in place while the scan runs.
record_sink wide_table_sink(wide_table& table) {
    return record_sink{table.values.digits == value_digits::all ? take_wide_record<value_digits::all>
                                                                 : take_wide_record<value_digits::six>,
                       &table};
}

// Row 0 means that no record came. Call it once, since the row number stays as it is and a second
// call would write another line.
void finish_wide_table(wide_table& table) {
    if (table.rows.row != 0) write_row(table);
}

void start_long_list(long_list& list, const prepared_series& series, bool header) {
    const std::size_t count = series_count(series);
    list.series_cells.clear();
    // One more entry than there are series, so that the cells of series i run from entry i to
    // entry i + 1, the last series included.
    list.cells_start.assign(1, 0);
    list.cells_start.reserve(count + 1);
    std::string type_cells;
    for (std::size_t i = 0; i < count; ++i) {
        list.series_cells += column_name(series, i);
        list.series_cells += ',';
        type_cells.clear();
        append_csv_cell(type_cells, series_type_bytes(series, i));
        list.series_cells += type_cells;
        list.series_cells += ',';
        list.series_cells += std::to_string(series.list.series[i].number);
        list.series_cells += ',';
        list.cells_start.push_back(list.series_cells.size());
    }
    // The buffer is flushed only after a line has been added, so it may pass the limit by that
    // line; the spare room usually saves growing it then.
    room_for(list.buffer, long_list_flush_at + 4096);
    if (header) append(list.buffer, "label,series,type,no,value\n");
}

namespace {

template <value_digits digits>
bool take_long_record(void* context, const scan_record& record) {
    long_list& list = *static_cast<long_list*>(context);
    // Records with the same label_pairs share a label, so its cell is built once and reused until
    // the count changes.
    if (record.label_pairs != list.label_pairs) {
        list.label_pairs = record.label_pairs;
        list.label_cell.clear();
        append_csv_cell(list.label_cell, label_of(record, list.full_labels));
        list.label_cell += ',';
    }
    text_buffer& buffer = list.buffer;
    const std::size_t start = list.cells_start[record.series];
    const std::string_view cells(list.series_cells.data() + start, list.cells_start[record.series + 1] - start);
    char* const line = room_for(buffer, list.label_cell.size() + cells.size() + value_max_chars + 1);
    char* at = put_text(put_text(line, list.label_cell), cells);
    at += write_value_of<digits>(list.values, record, at);
    *at++ = '\n';
    buffer.size += static_cast<std::size_t>(at - line);
    if (buffer.size >= long_list_flush_at && !write_text_of(list.out, buffer)) list.failed = true;
    return !list.failed;
}

}  // namespace

record_sink long_list_sink(long_list& list) {
    return record_sink{list.values.digits == value_digits::all ? take_long_record<value_digits::all>
                                                                : take_long_record<value_digits::six>,
                       &list};
}

// Writes the last part, which stayed below the flush size; the stream itself is not flushed here.
void finish_long_list(long_list& list) {
    if (list.buffer.size != 0 && !write_text_of(list.out, list.buffer)) list.failed = true;
}

}  // namespace korlix
