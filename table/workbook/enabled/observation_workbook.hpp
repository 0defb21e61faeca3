// The observation table as an Excel workbook: sheet "observations" holds
// the table (times as numbers or dates, values as numbers; a date Excel
// cannot show as its text); sheet "charts" one chart per series, its
// simulated values as a line and the observed ones as points over the
// observation times, drawn from sheet "chart data", which holds each
// series' observations in the order of their times, three columns a series.
// Series beyond one sheet's columns go on to "chart data 2" and so on, and
// charts beyond one sheet's rows to "charts 2"; the observations must fit
// the rows of one sheet (observation_sheet_fits).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "table/workbook/excel_sheets.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

// Whether `observations` fit the rows of sheet "observations" below its
// header.
inline bool observation_sheet_fits(std::size_t observations) { return observations < sheet_rows; }

// Writes the sheets; the first error the library reported, or
// LXW_NO_ERROR.
lxw_error write_observation_sheets(lxw_workbook* workbook, const std::vector<observation_row>& rows, bool differences,
                                   const number_sheet& fit);

}  // namespace korlix
