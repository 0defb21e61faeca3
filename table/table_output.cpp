/*
 * Turns scan records into CSV text, as a wide table or a long list. The wide sink keeps one row
 * open and writes it when a record opens the next, so it needs its start before the scan and its
 * finish after it; the long sink writes each record at once. Both build their text in a `line`
 * that is emptied after each write and used again. A sink returns false when its output has
 * failed.
 */
#include "table/table_output.hpp"

#include "extract/number_rules.hpp"

namespace korlix {

namespace {

// No value leaves the cell empty. The text is appended by the length write_fixed_point returns,
// not up to a terminating zero.
void append_value(std::string& out, std::optional<double> value) {
    if (!value) return;
    char text[fixed_point_max_chars];
    out.append(text, write_fixed_point(*value, text));
}

// The line is emptied even when the write fails, since the next one is appended to it.
bool write_line(std::FILE* out, std::string& line) {
    line += '\n';
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    line.clear();
    return written;
}

void write_row(wide_table& table) {
    std::string& line = table.line;
    append_csv_cell(line, table.label);
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        line += ',';
        // Values of earlier rows stay in `values`; the row number tells them apart, so nothing is
        // cleared between rows. A series last seen in row 4 has `row_of` 4, and in row 5 its cell
        // stays empty.
        if (table.row_of[i] == table.row) append_value(line, table.values[i]);
    }
    write_line(table.out, line);
}

}  // namespace

void append_csv_cell(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    // A quote inside is doubled: a "b" becomes "a ""b""".
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void start_wide_table(wide_table& table, bool header) {
    const std::size_t count = table.series->series.size();
    table.values.assign(count, std::nullopt);
    // Rows count from 1, so 0 means that the series has had no record yet.
    table.row_of.assign(count, 0);
    if (!header) return;
    table.line = "label";
    for (const std::string& name : table.series->column_names) {
        table.line += ',';
        // Column names go in as they stand, here and in the long list, so they must already be
        // valid CSV cells.
        table.line += name;
    }
    write_line(table.out, table.line);
}

bool take_wide_record(void* context, const scan_record& record) {
    wide_table& table = *static_cast<wide_table*>(context);
    const std::uint32_t column = record.series;
    // For records A, B, A with no pair read between them, the first A opens row 1, B joins it, and
    // the second A finds its own `row_of` at 1 and opens row 2.
    if (table.row == 0 || table.row_of[column] == table.row || record.label_pairs != table.label_pairs) {
        if (table.row != 0) write_row(table);
        ++table.row;
        table.label.assign(record.label);
        table.label_pairs = record.label_pairs;
    }
    table.row_of[column] = table.row;
    table.values[column] = record.value;
    // write_row passes no result on, but a stream's error flag stays set, so a failed row or
    // header shows here.
    return std::ferror(table.out) == 0;
}

void finish_wide_table(wide_table& table) {
    if (table.row != 0) write_row(table);
}

void start_long_list(long_list& list, bool header) {
    list.numbers.clear();
    for (const table_series& one : list.series->series) list.numbers.push_back(std::to_string(one.number));
    if (!header) return;
    list.line = "label,series,type,no,value";
    write_line(list.out, list.line);
}

bool take_long_record(void* context, const scan_record& record) {
    long_list& list = *static_cast<long_list*>(context);
    const std::uint32_t index = record.series;
    std::string& line = list.line;
    append_csv_cell(line, record.label);
    line += ',';
    line += list.series->column_names[index];
    line += ',';
    append_csv_cell(line, list.series->type_bytes[index]);
    line += ',';
    line += list.numbers[index];
    line += ',';
    append_value(line, record.value);
    return write_line(list.out, line);
}

}  // namespace korlix
