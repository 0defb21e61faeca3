// After a run: one warning line on standard error for each series that got
// no record, saying why (no block of its type, or its number in none of
// them), at most ten, then a count and a pointer to --list.
#pragma once

#include <string>

#include "table/run_series.hpp"
#include "table/source_scan.hpp"

namespace korlix {

// Returns table_file_failed when `strict` and a series got no record, else
// table_done.
int report_series_without_records(const run_series& run, const scan_outcome& outcome, const std::string& source,
                                  bool strict);

}  // namespace korlix
