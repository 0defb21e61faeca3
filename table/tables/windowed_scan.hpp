// The scan of a table run: the source's records to a sink, through the
// time window of --from and --to when one is given, with the run's progress
// report.
#pragma once

#include <cstdio>

#include "extract/scan_transient.hpp"
#include "table/run/options.hpp"
#include "table/run/run_state.hpp"
#include "table/run/series.hpp"
#include "table/run/time_options.hpp"
#include "table/scan/series_report.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

// Scans the open `source` for the series of `series` into `sink`; `kept`
// tells afterwards which series had a record inside the window. A table's
// output (`parts`) may be written by both parts of the file when no window
// is given. The dropped labels are reported.
scan_outcome scan_into(const run_state& state, const table_options& options, std::FILE* source,
                       const prepared_series& series, const time_settings& times, record_sink sink, window_kept& kept,
                       const part_output* parts = nullptr);

}  // namespace korlix
