// The tables korlix-table writes: a wide table or a long list. Each is a
// record sink for the scan, whose series index is the table's. Both build
// their text in large buffers: a wide row keeps each series' cell text in a
// slot of its own, and the long list writes a megabyte at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/run/series.hpp"
#include "table/output/text_buffer.hpp"
#include "table/output/value_text.hpp"

namespace korlix {

// A label as a CSV cell: quoted (RFC 4180) when it holds a comma, a quote or
// a line end, as it stands otherwise.
void append_csv_cell(std::string& out, std::string_view text);

// The most characters the cell of `text` takes.
constexpr std::size_t csv_cell_chars(std::string_view text) { return 2 * text.size() + 2; }

// Writes the cell of `text` at `out`, which has room for csv_cell_chars;
// returns where it ends.
char* put_csv_cell(char* out, std::string_view text);

// A record's label as a table writes it: korlix's, or with `full`, a dated
// step's whole date and time (its date line without the blanks at its end).
inline std::string_view label_of(const scan_record& record, bool full) {
    return full && record.date_label ? trimmed_end(step_text(record)) : record.label;
}

// The rows of a wide table: a record opens a new row when the row already
// holds a record of its series, or when a date or time pair has been read
// since the row was opened.
struct row_grouping {
    std::vector<std::uint64_t> row_of;  // the row that holds each series' record
    std::uint64_t row = 0;              // rows opened so far; 0: none open
    std::uint64_t label_pairs = 0;
};

// True when `record` opens a new row (the row open so far is complete).
inline bool opens_row(const row_grouping& rows, const scan_record& record) {
    return rows.row == 0 || rows.row_of[record.series] == rows.row || record.label_pairs != rows.label_pairs;
}

// Puts `record` in the open row, or in a new one.
inline void enter_row(row_grouping& rows, const scan_record& record, bool opens) {
    if (opens) {
        ++rows.row;
        rows.label_pairs = record.label_pairs;
    }
    rows.row_of[record.series] = rows.row;
}

// "label,NAME,NAME,..." and one row per step, as row_grouping groups the
// records. Empty cells where a series has no record, or no number in its
// value field.
//
// Records mostly come in the order of the columns (a block lists its numbers
// ascending, and so are most lists of series): each such cell is appended
// to the row's text as it comes, empty cells before it as commas. A record
// for a column left of the last one written waits beside the row, which is
// put together again before it is written.
struct wide_table {
    std::FILE* out = nullptr;
    const prepared_series* series = nullptr;
    row_grouping rows;
    text_buffer line;                   // the open row, up to `next_column`
    std::size_t label_end = 0;          // where the label's cell ends in `line`
    std::size_t next_column = 0;
    std::vector<std::pair<std::uint32_t, std::string>> late_cells;
    value_writer values;
    bool full_labels = false;           // a dated step's whole date and time as its label
    bool failed = false;
};

// Sizes the row to the series and writes the header when asked.
void start_wide_table(wide_table& table, bool header);
// The sink of its records, for the form of its values.
record_sink wide_table_sink(wide_table& table);
// Writes the row still open.
void finish_wide_table(wide_table& table);

// "label,series,type,no,value", one line per record in file order.
struct long_list {
    std::FILE* out = nullptr;
    std::string series_cells;               // each series' "NAME,TYPE,NO,", one after the other
    std::vector<std::size_t> cells_start;   // where each series' cells begin, and where the last end
    std::uint64_t label_pairs = UINT64_MAX; // of the label in label_cell
    std::string label_cell;                 // "LABEL,", quoted as needed
    text_buffer buffer;
    value_writer values;
    bool full_labels = false;
    bool failed = false;
};

void start_long_list(long_list& list, const prepared_series& series, bool header);
record_sink long_list_sink(long_list& list);
// Writes what is buffered.
void finish_long_list(long_list& list);

}  // namespace korlix
