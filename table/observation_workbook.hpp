// The observation table as an Excel workbook: sheet "observations" holds
// the table (times as numbers or dates, values as numbers); sheet "charts"
// one chart per series, its simulated values as a line and the observed
// ones as points over the observation times, drawn from sheet "chart data",
// which holds each series' observations in the order of their times.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "timeaxis/time_axis.hpp"

namespace korlix {

struct observation_row {
    std::string name;    // UTF-8
    std::string series;  // UTF-8
    time_point time;     // as the observation gave it
    time_point compared; // on the axis the run compares on
    std::optional<double> simulated;
    std::optional<double> observed;
};

// Writes the sheets; the first error the library reported, or
// LXW_NO_ERROR.
lxw_error write_observation_workbook(lxw_workbook* workbook, const std::vector<observation_row>& rows);

}  // namespace korlix
