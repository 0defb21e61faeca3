#include "table/table_output.hpp"

#include "extract/csv_record.hpp"
#include "extract/number_rules.hpp"

namespace korlix {

namespace {

void append_value(std::string& out, std::optional<double> value) {
    if (!value) return;
    char text[fixed_point_max_chars];
    out.append(text, write_fixed_point(*value, text));
}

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
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void start_wide_table(wide_table& table, bool header) {
    table.values.assign(table.series->size(), std::nullopt);
    table.row_of.assign(table.series->size(), 0);
    if (!header) return;
    table.line = "label";
    for (const table_series& one : *table.series) {
        table.line += ',';
        table.line += series_name(one);
    }
    write_line(table.out, table.line);
}

bool take_wide_record(void* context, const scan_record& record) {
    wide_table& table = *static_cast<wide_table*>(context);
    const std::uint32_t column = table.table_index[record.series];
    if (table.row == 0 || table.row_of[column] == table.row || record.label_pairs != table.label_pairs) {
        if (table.row != 0) write_row(table);
        ++table.row;
        table.label.assign(record.label);
        table.label_pairs = record.label_pairs;
    }
    table.row_of[column] = table.row;
    table.values[column] = record.value;
    return std::ferror(table.out) == 0;
}

void finish_wide_table(wide_table& table) {
    if (table.row != 0) write_row(table);
}

void write_long_header(long_list& list) {
    list.line = "label,series,type,no,value";
    write_line(list.out, list.line);
}

bool take_long_record(void* context, const scan_record& record) {
    long_list& list = *static_cast<long_list*>(context);
    const std::uint32_t index = list.table_index[record.series];
    const table_series& one = (*list.series)[index];
    std::string& line = list.line;
    append_csv_cell(line, record.label);
    line += ',';
    line += series_name(one);
    line += ',';
    line += one.type;
    line += ',';
    line += std::to_string(one.number);
    line += ',';
    append_value(line, record.value);
    return write_line(list.out, line);
}

bool take_each_record(void* context, const scan_record& record) {
    series_files& files = *static_cast<series_files*>(context);
    const std::uint32_t index = files.table_index[record.series];
    char text[csv_record_max_chars + 1];
    std::size_t size = format_csv_record(record.label, record.value, text);
    // korlix writes a text file: its line end is the platform's.
    std::string& pending = files.pending[index];
    pending.append(text, size - 1);
    pending += text_line_end;
    if (pending.size() >= files.flush_at) {
        if (!write_output(files.files[index], pending)) {
            files.failed = index;
            return false;
        }
        pending.clear();
    }
    return true;
}

bool finish_series_files(series_files& files) {
    for (std::uint32_t i = 0; i < files.files.size(); ++i) {
        const bool written = write_output(files.files[i], files.pending[i]);
        const bool closed = close_output(files.files[i]);
        if ((!written || !closed) && files.failed == UINT32_MAX) files.failed = i;
    }
    return files.failed == UINT32_MAX;
}

}  // namespace korlix
