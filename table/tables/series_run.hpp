// A series run: the records of the series, from the transient file to a
// sink, through the time window of --from and --to, and then what the run
// says of the file and of the series without records. korlix-table's
// tables, workbooks and --each files and the library's arrays are its
// sinks.
#pragma once

#include <cstdio>
#include <string>

#include "extract/scan_transient.hpp"
#include "table/run/options.hpp"
#include "table/run/run_state.hpp"
#include "table/run/series.hpp"
#include "table/run/time_options.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

struct series_settings {
    std::string source;          // the transient file as given, for messages ("-": standard input)
    time_settings times;
    bool strict = false;         // a series without records fails the run
    bool fortran_whole = false;  // values in Fortran's forms read whole
    unsigned threads = 2;        // that read the file (scan_threads)
};

// The settings of a series run on the command line's options.
series_settings series_settings_of(const table_options& options, const time_settings& times);

// Where a series run's records go.
struct series_sink {
    record_sink records;
    // The second part's own output, where the sink takes one; with a time
    // window the file is read in one part.
    const part_output* parts = nullptr;
    // Once the file is read (`read`: to its end, and unchanged meanwhile):
    // closes what the records went to. Returns table_done, or the status
    // after a message.
    int (*finish)(void* context, bool read) = nullptr;
    void* context = nullptr;
};

// Scans the open `source` for the series of `run` into `sink`, and
// finishes the sink. Returns table_done; table_stopped when the progress
// callback stopped the reading (the sink not finished); table_no_data when
// `strict` and a series had no record; else the status after a message.
int run_series(const run_state& state, const series_settings& settings, const prepared_series& run, std::FILE* source,
               const series_sink& sink);

}  // namespace korlix
