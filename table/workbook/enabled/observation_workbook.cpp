/*
 * Fills a workbook with the observations, their fit, one chart a series and the data behind the
 * charts. Rows are grouped by series first, which settles the number of chart and data sheets; all
 * sheets are added before any cell is written. Writing the chart data also sorts each group by
 * time, and the charts rely on that order and on the same column and sheet arithmetic. Cell errors
 * gather in the sheet writers, and one error is returned at the end.
 */
#include "table/workbook/enabled/observation_workbook.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "table/workbook/excel_sheets.hpp"

namespace korlix {

namespace {

// Must cover a chart's height as add_chart scales it: the library's default of 288 pixels times
// 1.4 is about 403, a little over 20 rows of the default 20 pixels, so 22 leave a gap.
constexpr lxw_row_t chart_rows = 22;  // sheet rows each chart takes
// Series of one "chart data" sheet (three columns each), charts of one
// "charts" sheet.
constexpr std::size_t data_sheet_series = sheet_columns / 3;
// Rounded down, so the last chart's rows still fit: a sheet of 1,048,576 rows takes 47,662 charts.
constexpr std::size_t charts_a_sheet = sheet_rows / chart_rows;

// "NAME", then "NAME 2", "NAME 3", ...
std::string numbered(const char* name, std::size_t index) {
    // Index 0 gives "charts", index 1 "charts 2". Charts find their data by sheet name, so both
    // sides must build the name here.
    return index == 0 ? std::string(name) : std::string(name) + " " + std::to_string(index + 1);
}

// Writes cells of one sheet and remembers the first error. Later cells are still tried, so callers
// need not check each write, only `error` at the end.
struct sheet_writer {
    lxw_worksheet* sheet;
    lxw_format* value_format;
    lxw_format* date_format;
    lxw_error error = LXW_NO_ERROR;

    void note(lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
    }
    void number(lxw_row_t row, lxw_col_t column, std::optional<double> value) {
        // No value leaves the cell blank rather than 0, which would read as a result.
        if (value) note(worksheet_write_number(sheet, row, column, *value, value_format));
    }
    // A date Excel cannot show (before 1900) is written as the text given.
    void time(lxw_row_t row, lxw_col_t column, time_point point, const std::string& given) {
        // Model times are plain numbers; only calendar times are turned into Excel's day serials.
        if (point.on == time_point::axis::model) {
            note(worksheet_write_number(sheet, row, column, point.value, value_format));
        } else if (const std::optional<double> serial = excel_serial(point.value)) {
            note(worksheet_write_number(sheet, row, column, *serial, date_format));
        } else {
            text(row, column, given);
        }
    }
    void text(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* format = nullptr) {
        note(worksheet_write_string(sheet, row, column, value.c_str(), format));
    }
};

// Observed minus simulated: 2.0 observed and 1.5 simulated give 0.5, so a positive residual means
// the simulation is too low. Empty when either is missing or the difference is not a number; the
// check works because NaN differs from itself.
std::optional<double> residual(const observation_row& one) {
    if (!one.simulated || !one.observed) return std::nullopt;
    const double difference = *one.observed - *one.simulated;
    if (difference != difference) return std::nullopt;
    return difference;
}

// The cells' formats of the observation sheets.
struct sheet_formats {
    lxw_format* value;
    lxw_format* date;
    lxw_format* header;
    lxw_format* count;  // the fit's counts: whole numbers
    lxw_format* small;  // the fit's statistics below 0.1: six significant digits
};

sheet_formats add_formats(lxw_workbook* workbook) {
    // Five separate formats, since each is changed on its own below. The workbook owns them, so
    // the pointers hold as long as it does.
    const sheet_formats formats{workbook_add_format(workbook), workbook_add_format(workbook),
                                workbook_add_format(workbook), workbook_add_format(workbook),
                                workbook_add_format(workbook)};
    format_set_num_format(formats.value, "0.000000");
    format_set_num_format(formats.date, "yyyy-mm-dd hh:mm");
    format_set_bold(formats.header);
    format_set_num_format(formats.count, "0");
    // One digit before the point and five after: 0.0123456 shows as 1.23456E-02.
    format_set_num_format(formats.small, "0.00000E+00");
    return formats;
}

// The series, in the order they first come, each with its observations.
struct rows_by_series {
    // Needed beside the map, which sorts by name and would lose the order of first appearance.
    std::vector<std::string> order;
    // Indexes into the observation rows, so they hold only for the vector they were made from.
    std::map<std::string, std::vector<std::size_t>> of_series;
};

rows_by_series by_series(const std::vector<observation_row>& rows) {
    rows_by_series series;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Looked up before the next line, whose operator[] creates the entry. Rows of series A, B,
        // A give the order A, B and the indexes {0, 2} for A and {1} for B.
        if (series.of_series.find(rows[i].series) == series.of_series.end()) series.order.push_back(rows[i].series);
        series.of_series[rows[i].series].push_back(i);
    }
    return series;
}

void write_observation_table(sheet_writer& table, const std::vector<observation_row>& rows, bool differences,
                             const sheet_formats& formats) {
    const char* const heads[] = {"name",     "series",   "time",             "simulated",
                                 "observed", "residual", "reference_series", "reference_time"};
    // The two reference columns come last in `heads`, so leaving them out moves no other column.
    const lxw_col_t columns = differences ? 8 : 6;
    for (lxw_col_t c = 0; c < columns; ++c) table.text(0, c, heads[c], formats.header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Sheet row 0 holds the heads, so observation 0 goes to row 1.
        const auto row = static_cast<lxw_row_t>(i + 1);
        const observation_row& one = rows[i];
        table.text(row, 0, one.name);
        table.text(row, 1, one.series);
        table.time(row, 2, one.time, one.time_text);
        table.number(row, 3, one.simulated);
        table.number(row, 4, one.observed);
        table.number(row, 5, residual(one));
        if (differences) {
            if (!one.reference_series.empty()) table.text(row, 6, one.reference_series);
            if (!one.reference_time.empty()) table.text(row, 7, one.reference_time);
        }
    }
    worksheet_freeze_panes(table.sheet, 1, 0);
    // Row and column bounds are zero-based and inclusive: three observations fill rows 1 to 3, so
    // the last row is rows.size() itself.
    worksheet_autofilter(table.sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), columns - 1);
    worksheet_set_column(table.sheet, 0, 1, 16, nullptr);
    worksheet_set_column(table.sheet, 2, 5, 18, nullptr);
}

// The fit: counts as whole numbers, the statistics with six decimals from
// 0.1 on and six significant digits below, as in --fit's CSV.
void write_fit_table(sheet_writer& fit_table, const number_sheet& fit, const sheet_formats& formats) {
    for (std::size_t c = 0; c < fit.header.size(); ++c) {
        fit_table.text(0, static_cast<lxw_col_t>(c), fit.header[c], formats.header);
    }
    for (std::size_t r = 0; r < fit.rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        fit_table.text(row, 0, fit.rows[r].first);
        const std::vector<std::optional<double>>& numbers = fit.rows[r].second;
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            // Skips the cell but not the column, so later numbers stay under their heads.
            if (!numbers[c]) continue;
            const double value = *numbers[c];
            // The first two numbers are the counts. Of the others, 0.05 and -0.05 take the small
            // format, 0.1 the six decimals, and so does 0, which has no significant digits to
            // save.
            lxw_format* format = c < 2                                         ? formats.count
                                 : value != 0 && std::fabs(value) < 0.1 ? formats.small
                                                                               : formats.value;
            fit_table.note(worksheet_write_number(fit_table.sheet, row, static_cast<lxw_col_t>(c + 1), value, format));
        }
    }
    // Keeps both the heads and the first column in view.
    worksheet_freeze_panes(fit_table.sheet, 1, 1);
    worksheet_set_column(fit_table.sheet, 0, 0, 22, nullptr);
    worksheet_set_column(fit_table.sheet, 1, static_cast<lxw_col_t>(fit.header.size()), 12, nullptr);
}

// The column of a series' time within its data sheet, with simulated and observed to its right:
// series 4 starts at column 12, and the first series of the next sheet at 0 again.
lxw_col_t data_column(std::size_t series) { return static_cast<lxw_col_t>(3 * (series % data_sheet_series)); }

// Chart data: three columns a series (time, simulated, observed), each
// series' observations in the order of their times. Rows are written in
// ascending order (the library's constant-memory mode): the series side by
// side.
void write_chart_data(std::vector<sheet_writer>& data, const std::vector<observation_row>& rows,
                      rows_by_series& series, const sheet_formats& formats) {
    std::size_t longest = 0;
    for (auto& [name, indexes] : series.of_series) {
        // Sorts the caller's groups in place; add_chart later takes the first index as the
        // earliest. Being stable, the sort leaves observations of equal time in the order of the
        // rows.
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&](std::size_t a, std::size_t b) { return rows[a].compared.value < rows[b].compared.value; });
        longest = std::max(longest, indexes.size());
    }
    // The sheet that holds series `s`; data_column gives the place within it, and both divide by
    // the same number.
    const auto data_of = [&](std::size_t s) -> sheet_writer& { return data[s / data_sheet_series]; };
    for (std::size_t s = 0; s < series.order.size(); ++s) {
        const lxw_col_t column = data_column(s);
        data_of(s).text(0, column, series.order[s] + " time", formats.header);
        data_of(s).text(0, column + 1, series.order[s] + " simulated", formats.header);
        data_of(s).text(0, column + 2, series.order[s] + " observed", formats.header);
    }
    // The outer loop goes over sheet rows, not series, because in constant-memory mode a row can't
    // be written to once a later one was begun.
    for (std::size_t k = 0; k < longest; ++k) {
        for (std::size_t s = 0; s < series.order.size(); ++s) {
            const std::vector<std::size_t>& indexes = series.of_series[series.order[s]];
            // Shorter series just end earlier: with three observations in one and one in another,
            // rows 2 and 3 hold only the first series.
            if (k >= indexes.size()) continue;
            const observation_row& one = rows[indexes[k]];
            const auto row = static_cast<lxw_row_t>(k + 1);
            const lxw_col_t column = data_column(s);
            // The time used for comparing, not the row's own `time`, so it agrees with the sort
            // and with the chart's axis.
            data_of(s).time(row, column, one.compared, one.time_text);
            data_of(s).number(row, column + 1, one.simulated);
            data_of(s).number(row, column + 2, one.observed);
        }
    }
}

// The chart of series `s`: its simulated values as a line, the observed
// ones as points, from its chart data.
lxw_error add_chart(lxw_workbook* workbook, lxw_worksheet* charts, const std::vector<observation_row>& rows,
                    rows_by_series& series, std::size_t s) {
    // Never empty, since by_series enters a series together with its first row; the use of front()
    // below depends on it.
    const std::vector<std::size_t>& indexes = series.of_series[series.order[s]];
    // The data starts at row 1 under the head, so five observations end at row 5.
    const auto last = static_cast<lxw_row_t>(indexes.size());
    const lxw_col_t column = data_column(s);
    const std::string data_name = numbered("chart data", s / data_sheet_series);
    // This type draws lines and markers for both series; below, the simulated one loses its
    // markers and the observed one its line.
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS);
    lxw_chart_series* simulated = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(simulated, data_name.c_str(), 1, column, last, column);
    chart_series_set_values(simulated, data_name.c_str(), 1, column + 1, last, column + 1);
    chart_series_set_name(simulated, "simulated");
    chart_series_set_marker_type(simulated, LXW_CHART_MARKER_NONE);
    lxw_chart_series* observed = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(observed, data_name.c_str(), 1, column, last, column);
    chart_series_set_values(observed, data_name.c_str(), 1, column + 2, last, column + 2);
    chart_series_set_name(observed, "observed");
    lxw_chart_line no_line{};
    no_line.none = LXW_TRUE;
    chart_series_set_line(observed, &no_line);
    chart_series_set_marker_type(observed, LXW_CHART_MARKER_CIRCLE);
    chart_title_set_name(chart, series.order[s].c_str());
    // One observation decides for the whole axis: the first after sorting by time.
    const bool dated = rows[indexes.front()].compared.on == time_point::axis::calendar;
    chart_axis_set_name(chart->x_axis, dated ? "date" : "model time");
    if (dated) chart_axis_set_num_format(chart->x_axis, "yyyy-mm-dd");
    chart_axis_set_name(chart->y_axis, series.order[s].c_str());
    lxw_chart_options placing{};
    placing.x_scale = 2;
    placing.y_scale = 1.4;
    // Charts stand below each other: the fourth on a sheet (s % charts_a_sheet = 3) starts at row
    // 66. The caller must pass the sheet that belongs to `s`.
    return worksheet_insert_chart_opt(charts, static_cast<lxw_row_t>(s % charts_a_sheet) * chart_rows, 0, chart,
                                      &placing);
}

}  // namespace

lxw_error write_observation_sheets(lxw_workbook* workbook, const std::vector<observation_row>& rows, bool differences,
                                   const number_sheet& fit) {
    const sheet_formats formats = add_formats(workbook);
    // Sheets appear as tabs in the order they are added: observations, fit, charts, chart data.
    sheet_writer table{workbook_add_worksheet(workbook, "observations"), formats.value, formats.date};
    sheet_writer fit_table{workbook_add_worksheet(workbook, "fit"), formats.value, formats.date};
    rows_by_series series = by_series(rows);
    std::vector<lxw_worksheet*> charts;
    // The test for 0 gives one sheet even without series. After that, a sheet is added only when a
    // series is left for it: exactly charts_a_sheet series still make one.
    for (std::size_t c = 0; c == 0 || c * charts_a_sheet < series.order.size(); ++c) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, numbered("charts", c).c_str());
        worksheet_set_landscape(sheet);
        // One page wide, with 0 for as many pages down as the charts need.
        worksheet_fit_to_pages(sheet, 1, 0);
        charts.push_back(sheet);
    }
    std::vector<sheet_writer> data;
    for (std::size_t d = 0; d == 0 || d * data_sheet_series < series.order.size(); ++d) {
        data.push_back(sheet_writer{workbook_add_worksheet(workbook, numbered("chart data", d).c_str()), formats.value,
                                    formats.date});
    }
    write_observation_table(table, rows, differences, formats);
    write_fit_table(fit_table, fit, formats);
    // Must come before the charts are added, as it puts each group's indexes into the order of
    // time.
    write_chart_data(data, rows, series, formats);
    // Picks one error by sheet, not by when it happened: observations, fit, chart data, then
    // charts.
    lxw_error error = table.error != LXW_NO_ERROR ? table.error : fit_table.error;
    for (const sheet_writer& one : data) {
        if (error == LXW_NO_ERROR) error = one.error;
    }
    for (std::size_t s = 0; s < series.order.size(); ++s) {
        // Charts are still added after an error, which a later one doesn't replace.
        const lxw_error inserted = add_chart(workbook, charts[s / charts_a_sheet], rows, series, s);
        if (error == LXW_NO_ERROR) error = inserted;
    }
    return error;
}

}  // namespace korlix
