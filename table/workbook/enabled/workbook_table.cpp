/*
 * Turns the scan's records into sheet "series" one row at a time, then charts the finished
 * columns. take_workbook_record collects the cells of the open row in workbook_table and writes
 * that row when a record opens the next one, so the last row waits for finish_workbook_table. Rows
 * are numbered from 1 in the grouping; 0 means that none is open yet. The charts come last because
 * they need the final row and the counts of label kinds gathered on the way. The first library
 * error stays in table.error and makes the sink refuse further records.
 */
#include "table/workbook/enabled/workbook_table.hpp"

#include <algorithm>
#include <map>

#include "platform/code_page.hpp"
#include "table/workbook/excel_sheets.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

namespace {

// The library's default chart is 288 pixels high; at the y_scale of 1.4 in add_charts that is
// about 403 pixels, or just over 20 default rows of 20 pixels. A larger scale needs a larger
// number here, or the charts overlap.
constexpr lxw_row_t chart_rows = 22;  // sheet rows each chart takes

void note(workbook_table& table, lxw_error error) {
    if (error != LXW_NO_ERROR && table.error == LXW_NO_ERROR) table.error = error;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): a two-byte "é" counts as one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void write_label(workbook_table& table, lxw_row_t row) {
    // Read from step_text, which has the date and time in full, and not from the label shown in
    // the table.
    const std::optional<time_point> point = read_step_time(table.step_text, table.label_is_date);
    // A date Excel cannot show (before 1900) stays the label's text.
    const std::optional<double> serial =
        point && point->on == time_point::axis::calendar ? excel_serial(point->value) : std::nullopt;
    if (point && point->on == time_point::axis::model) {
        ++table.model_labels;
        note(table, worksheet_write_number(table.sheet, row, 0, point->value, table.value_format));
    } else if (serial) {
        ++table.date_labels;
        note(table, worksheet_write_number(table.sheet, row, 0, *serial, table.date_format));
    } else {
        // Also counts dates outside Excel's range, and one such row is enough to turn every chart
        // into a line chart over labels.
        ++table.other_labels;
        const std::string text = utf8_from_file_text(std::string(table.label));
        if (!text.empty()) note(table, worksheet_write_string(table.sheet, row, 0, text.c_str(), nullptr));
        table.label_width = std::max(table.label_width, characters(text));
    }
}

void write_row(workbook_table& table) {
    const lxw_row_t row = table.sheet_row++;
    write_label(table, row);
    const std::uint64_t open = table.rows.row;
    for (std::size_t column = 0; column < table.values.size(); ++column) {
        // `values` is not cleared between rows, so row_of tells which entries belong to this one.
        // A series last entered in row 4 gets an empty cell in row 5, not its old value again.
        if (table.rows.row_of[column] != open || !table.has_value[column]) continue;
        note(table, worksheet_write_number(table.sheet, row, static_cast<lxw_col_t>(column + 1), table.values[column],
                                           table.value_format));
    }
    table.last_label = table.label;
    // sheet_row already points past the row just written: after index 1,048,575, the last one
    // counted from 0, it equals sheet_rows.
    if (table.sheet_row == sheet_rows) table.full = true;
}

// How the charts place their points along the labels.
enum class label_axis { model_time, date, category };

void add_charts(workbook_table& table, lxw_worksheet* charts) {
    const lxw_row_t last_row = table.sheet_row - 1;
    // Only the header was written, so there is no range to chart.
    if (last_row == 0) return;
    // A scatter chart needs numbers of one kind on its x axis. A hundred dates and a single model
    // time or text label therefore give `category`; at least one count is above zero here, as each
    // row raises one.
    const label_axis axis = table.other_labels == 0 && table.date_labels == 0   ? label_axis::model_time
                            : table.other_labels == 0 && table.model_labels == 0 ? label_axis::date
                                                                                 : label_axis::category;
    // The columns of each data type, in the order the types first come.
    const series_list& list = table.series->list;
    // The map sorts its keys by name, so this list keeps the order of first appearance.
    std::vector<std::string> types;
    std::map<std::string, std::vector<lxw_col_t>> columns;
    for (std::size_t i = 0; i < list.series.size(); ++i) {
        const std::string& type = series_type(list, i);
        if (columns.find(type) == columns.end()) types.push_back(type);
        columns[type].push_back(static_cast<lxw_col_t>(i + 1));
    }
    lxw_row_t place = 0;
    for (const std::string& type : types) {
        const std::vector<lxw_col_t>& of_type = columns[type];
        // 600 series of one type make three charts of 255, 255 and 90 series; the title's total
        // rounds up the same way, (600 + 254) / 255 = 3.
        for (std::size_t first = 0; first < of_type.size(); first += chart_series) {
            lxw_chart* chart = workbook_add_chart(
                table.workbook, axis == label_axis::category ? LXW_CHART_LINE : LXW_CHART_SCATTER_STRAIGHT);
            const std::size_t count = std::min(chart_series, of_type.size() - first);
            for (std::size_t i = first; i < first + count; ++i) {
                lxw_chart_series* line = chart_add_series(chart, nullptr, nullptr);
                // The sheet name must match the one given in start_workbook_table. Rows start at 1
                // to leave out the header, which supplies the series' name below.
                chart_series_set_categories(line, "series", 1, 0, last_row, 0);
                chart_series_set_values(line, "series", 1, of_type[i], last_row, of_type[i]);
                chart_series_set_name_range(line, "series", 0, of_type[i]);
            }
            std::string title = type;
            if (of_type.size() > chart_series) {
                title += " (" + std::to_string(first / chart_series + 1) + " of " +
                         std::to_string((of_type.size() + chart_series - 1) / chart_series) + ")";
            }
            chart_title_set_name(chart, title.c_str());
            chart_axis_set_name(chart->x_axis, axis == label_axis::model_time ? "model time"
                                               : axis == label_axis::date     ? "date"
                                                                              : "label");
            chart_axis_set_name(chart->y_axis, type.c_str());
            if (axis == label_axis::date) chart_axis_set_num_format(chart->x_axis, "yyyy-mm-dd");
            lxw_chart_options placing{};
            placing.x_scale = 2;
            placing.y_scale = 1.4;
            note(table, worksheet_insert_chart_opt(charts, place, 0, chart, &placing));
            // Even 16,383 series with a type each take 16,383 * 22 = 360,426 rows, well within one
            // sheet.
            place += chart_rows;
        }
    }
}

}  // namespace

void start_workbook_table(workbook_table& table, lxw_workbook* workbook, const prepared_series& series) {
    table.workbook = workbook;
    table.series = &series;
    table.sheet = workbook_add_worksheet(workbook, "series");
    table.value_format = workbook_add_format(workbook);
    format_set_num_format(table.value_format, "0.000000");
    table.date_format = workbook_add_format(workbook);
    format_set_num_format(table.date_format, "yyyy-mm-dd hh:mm");
    table.header_format = workbook_add_format(workbook);
    format_set_bold(table.header_format);
    // Must be below sheet_columns, as check_table_workbook demands, because column 0 holds the
    // labels and series i goes to column i + 1.
    const std::size_t count = series_count(series);
    table.rows.row_of.assign(count, 0);
    table.values.assign(count, 0);
    table.has_value.assign(count, false);
    note(table, worksheet_write_string(table.sheet, 0, 0, "label", table.header_format));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = series_name(series.list, i);
        note(table, worksheet_write_string(table.sheet, 0, static_cast<lxw_col_t>(i + 1), name.c_str(), table.header_format));
        // Values with six decimals take about 12 characters.
        worksheet_set_column(table.sheet, static_cast<lxw_col_t>(i + 1), static_cast<lxw_col_t>(i + 1),
                             static_cast<double>(std::max<std::size_t>(characters(name), 11) + 2), nullptr);
    }
    table.sheet_row = 1;
    worksheet_freeze_panes(table.sheet, 1, 0);
    worksheet_autofilter(table.sheet, 0, 0, 0, static_cast<lxw_col_t>(count));
}

bool take_workbook_record(void* context, const scan_record& record) {
    workbook_table& table = *static_cast<workbook_table*>(context);
    const bool opens = opens_row(table.rows, record);
    // The old row must be written before enter_row and the new label replace its state. The very
    // first record opens a row with none before it, hence the test for 0.
    if (opens && table.rows.row != 0) {
        write_row(table);
        if (table.full) {
            // Set only here, where a further record proves that something is missing; `full` alone
            // may mean that the table just fitted.
            table.cut = true;
            return false;
        }
    }
    enter_row(table.rows, record, opens);
    if (opens) {
        table.label.assign(record.label);
        table.step_text.assign(step_text(record));
        table.label_is_date = record.date_label;
    }
    table.has_value[record.series] = record.has_value;
    if (record.has_value) table.values[record.series] = *record_value(record);
    return table.error == LXW_NO_ERROR;
}

void finish_workbook_table(workbook_table& table) {
    // When the sink stopped at a full sheet, the open row is already written, and writing it again
    // would go past the last row.
    if (table.rows.row != 0 && !table.full) write_row(table);
    worksheet_set_column(table.sheet, 0, 0, static_cast<double>(std::max<std::size_t>(table.label_width, 10) + 2), nullptr);
    lxw_worksheet* charts = workbook_add_worksheet(table.workbook, "charts");
    // Printed, the charts take the width of a page.
    worksheet_set_landscape(charts);
    // One page wide and, with 0, as many pages high as the charts need.
    worksheet_fit_to_pages(charts, 1, 0);
    add_charts(table, charts);
}

}  // namespace korlix
