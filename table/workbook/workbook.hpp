// Workbooks: the tables and the observations as Excel workbooks. An
// optional part of the build with two bodies that CMake chooses between:
// enabled/ writes them with libxlsxwriter; disabled/, for a build without
// it, refuses every workbook with one message. Nothing outside this folder
// asks which body it has.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/output/observation_row.hpp"
#include "table/run/messages.hpp"
#include "table/run/series.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

// table_done when this build writes workbooks; else table_usage, after a
// message that says so.
int check_workbooks_built(const message_sink& messages);

// Whether this build writes workbooks, for --version: "built in
// (libxlsxwriter 1.1.5)" or "not built in".
std::string workbook_support();

// ---- the wide table as a workbook --------------------------------------
// Sheet "series": the rows and cells of the wide CSV table (numbers as
// numbers, dates as Excel dates); sheet "charts": per data type a chart of
// its series.

// table_done when `series` fit a sheet's columns; else table_usage after a
// message that names the limit and a way out.
int check_table_workbook(const message_sink& messages, std::size_t series);

struct table_workbook;
struct table_workbook_closer {
    void operator()(table_workbook* workbook) const noexcept;  // discards one not finished
};
using table_workbook_ptr = std::unique_ptr<table_workbook, table_workbook_closer>;

// Opens TARGET (checked and emptied as every output is) for the workbook
// of `series`. Returns table_done, or the exit status after a message; the
// workbook says what befalls it later to `messages` too.
int open_table_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                        const prepared_series& series, table_workbook_ptr& workbook);

// Where the scan hands its records. It refuses one (so that the scan
// stops) when the sheet is full or a write failed.
record_sink table_workbook_sink(table_workbook& workbook);

// Writes the rest and puts the workbook into TARGET. Returns table_done, or
// table_file_failed after a message: a write failed (TARGET then removed
// when this run created it), the transient file was not read whole (`read`
// false: the workbook holds what was read), or the sheet was full.
int finish_table_workbook(table_workbook_ptr workbook, bool read);

// ---- the observations as a workbook -------------------------------------
// Sheet "observations": the observation table; sheet "fit": how well the
// model fits, per group; sheet "charts": one chart per series, its
// simulated values as a line and the observed ones as points, from sheet
// "chart data".


// A sheet of named rows of numbers (the fit): its header, then each row's
// name and numbers, each empty where it has none.
struct number_sheet {
    std::vector<std::string> header;
    std::vector<std::pair<std::string, std::vector<std::optional<double>>>> rows;
};

// table_done when `observations` fit a sheet's rows; else table_usage after
// a message that names the limit and a way out.
int check_observation_workbook(const message_sink& messages, std::size_t observations);

// Writes the workbook of `rows` into TARGET (checked and emptied as every
// output is), with the reference columns when `differences`, and sheet
// "fit". Returns table_done, or the exit status after a message.
int write_observation_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                               const std::vector<observation_row>& rows, bool differences, const number_sheet& fit);

}  // namespace korlix
