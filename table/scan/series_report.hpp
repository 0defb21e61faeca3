// After a run: a warning for values written in Fortran's forms, then one
// warning line on standard error for each series that got no record,
// saying why (no block of its type, or its number in none of them, or none
// inside the time window), at most ten, then a count and a pointer to
// --list.
#pragma once

#include <string>
#include <vector>

#include "table/run/series.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

// What a time window kept: by series, whether a record of it lay inside;
// and the window as given (empty for an open end). No series: no window.
struct window_kept {
    std::vector<char> series;
    std::string from;
    std::string to;
};

// Says how many values were written in Fortran's forms, and how they were read.
void report_fortran_values(const message_sink& messages, const fortran_values& fortran);

// Returns table_no_data when `strict` and a series got no record (or none
// inside the window), else table_done.
int report_series_without_records(const message_sink& messages, const prepared_series& run, const scan_outcome& outcome,
                                  const std::string& source, bool strict, const window_kept& window = {});

}  // namespace korlix
