// One observation as the outputs hold it besides the CSV table: a
// workbook's row, and a library's caller's.
#pragma once

#include <optional>
#include <string>

#include "timeaxis/time_axis.hpp"

namespace korlix {

struct observation_row {
    std::string name;       // UTF-8
    std::string series;     // UTF-8
    std::string time_text;  // as the observation gave it, UTF-8
    time_point time;        // as the observation gave it
    time_point compared;    // on the axis the run compares on
    std::optional<double> simulated;  // as the table's digits show it
    std::optional<double> observed;
    std::optional<double> residual;   // observed - simulated, as the table shows it
    std::string reference_series;  // of a difference, as given
    std::string reference_time;
    double weight = 1;
    std::string group;             // as the observation data and the fit name it
};

}  // namespace korlix
