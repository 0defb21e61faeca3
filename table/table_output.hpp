// The tables korlix-table writes: a wide table or a long list. Each is a
// record sink for the scan, whose series index is the table's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/run_series.hpp"

namespace korlix {

// A label as a CSV cell: quoted (RFC 4180) when it holds a comma, a quote or
// a line end, as it stands otherwise.
void append_csv_cell(std::string& out, std::string_view text);

// "label,NAME,NAME,..." and one row per step: a record opens a new row when
// the row already holds a record of its series, or when a date or time pair
// has been read since the row was opened. Empty cells where a series has no
// record, or no number in its value field.
struct wide_table {
    std::FILE* out = nullptr;
    const run_series* series = nullptr;
    std::vector<std::optional<double>> values;
    std::vector<std::uint64_t> row_of;  // the row that holds each series' record
    std::uint64_t row = 0;              // rows opened so far; 0: none open
    std::string label;
    std::uint64_t label_pairs = 0;
    std::string line;
};

// Sizes the row to the series and writes the header when asked.
void start_wide_table(wide_table& table, bool header);
bool take_wide_record(void* table, const scan_record& record);
// Writes the row still open.
void finish_wide_table(wide_table& table);

// "label,series,type,no,value", one line per record in file order.
struct long_list {
    std::FILE* out = nullptr;
    const run_series* series = nullptr;
    std::vector<std::string> numbers;  // by series, as text
    std::string line;
};

void start_long_list(long_list& list, bool header);
bool take_long_record(void* list, const scan_record& record);

}  // namespace korlix
