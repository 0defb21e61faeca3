// The wide table as an Excel workbook: numbers as numbers in every locale,
// and a chart of every series.
//
// Sheet "series": a header row (label and the series' names), then the
// rows and cells of the wide CSV table: values as numbers shown with six
// decimals, a model time label as a number, a date label as an Excel date,
// any other label as text; the header row frozen, with an autofilter.
// Sheet "charts": per data type a chart of its series, 255 at the most to a
// chart: a scatter chart with straight lines where the labels are model
// times (uneven steps spaced truly) or dates (its axis showing dates), a
// line chart over the labels otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "extract/scan_transient.hpp"
#include "table/workbook/excel_sheets.hpp"
#include "table/run/series.hpp"
#include "table/output/table_output.hpp"

namespace korlix {

struct workbook_table {
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* value_format = nullptr;
    lxw_format* date_format = nullptr;
    lxw_format* header_format = nullptr;
    const prepared_series* series = nullptr;
    row_grouping rows;
    std::vector<double> values;        // of the open row, by series
    std::vector<bool> has_value;
    std::string label;                 // of the open row
    std::string step_text;             // of the open row: its date and time in full
    bool label_is_date = false;
    std::uint32_t sheet_row = 0;       // the next row of the sheet to write
    std::uint64_t model_labels = 0;    // rows whose label is a model time
    std::uint64_t date_labels = 0;     // rows whose label is a date
    std::uint64_t other_labels = 0;
    std::size_t label_width = 5;       // of the label column, in characters
    bool full = false;                 // the sheet's last row is written
    bool cut = false;                  // and records came after it
    std::string last_label;            // the label of the last row written
    lxw_error error = LXW_NO_ERROR;
};

// Adds the sheets and writes the header.
void start_workbook_table(workbook_table& table, lxw_workbook* workbook, const prepared_series& series);

// Refuses a record (so that the scan stops) when the sheet is full or a
// write failed.
bool take_workbook_record(void* table, const scan_record& record);

// Writes the row still open, the column widths and the charts.
void finish_workbook_table(workbook_table& table);

}  // namespace korlix
