// Excel's limits and its dates (the 1900 date system), for workbooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "timeaxis/time_axis.hpp"

namespace korlix {

// Rows and columns of a sheet, series of a chart.
inline constexpr std::uint64_t sheet_rows = 1'048'576;
inline constexpr std::size_t sheet_columns = 16'384;
inline constexpr std::size_t chart_series = 255;

// Excel's number for a calendar time (ticks since 1970-01-01): day 1 is
// 1900-01-01, and the fraction the time of day. Excel counts a 1900-02-29
// that never was, so from 1900-03-01 on a day's number is one more than the
// days since 1899-12-31 (1970-01-01 is 25,569). Empty for a time Excel
// cannot show: before 1900-01-01 or after 9999-12-31.
inline std::optional<double> excel_serial(double calendar_time) noexcept {
    constexpr double day_of_1970 = 25'569;
    constexpr double first_real_day = 61;     // 1900-03-01
    constexpr double past_last_day = 2'958'466;  // 10000-01-01
    double serial = day_of_1970 + calendar_time / (86'400 * calendar_ticks_per_second);
    if (serial < first_real_day) serial -= 1;
    if (!(serial >= 1 && serial < past_last_day)) return std::nullopt;
    return serial;
}

}  // namespace korlix
