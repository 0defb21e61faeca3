// The scan's records taken in for the observations: for each observation
// the records just before and after its time, under the restart rule (a
// time that goes back replaces the records at that time or after) and the
// time window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/observations/observation_set.hpp"
#include "table/observations/observation_settings.hpp"
#include "table/run/options.hpp"
#include "table/run/series.hpp"
#include "table/run/time_options.hpp"
#include "table/run/time_window.hpp"
#include "table/scan/source_scan.hpp"
#include "timeaxis/interpolation.hpp"

namespace korlix {

// What the scan gathers for one series: its observations' two records.
struct observed_series {
    observation_times times;
    std::uint64_t other_axis = 0;  // records on the other axis, without a start
    double last_time = std::numeric_limits<double>::quiet_NaN();  // of the last record, inside the window or not
    bool kept = false;             // a record inside the window
};

// Where a series' time went back.
struct restart_note {
    std::size_t series = 0;
    std::string label;
};

struct observation_scan {
    time_point::axis axis = time_point::axis::model;
    std::optional<double> from;  // the window, on the axis
    std::optional<double> to;
    std::vector<observed_series> series;  // by series of the run
    std::uint64_t unreadable = 0;
    std::uint64_t restarts = 0;
    std::vector<restart_note> restart_notes;  // the first few
    step_placer placer;
};

// A record sink: records in file order, into `observation_scan`.
bool take_observation_record(void* scan, const scan_record& record);

// Finishes the scan begun in `started`, taking its records into `scan`,
// and says what did not fit (restarts, labels that are no time). `read`
// tells whether the transient file was read to its end. Records the
// observations cannot be placed among (dates against model times without a
// start) are a wrong command line, found only now, before anything is
// written: table_usage after a message; else table_done.
int take_records(const message_sink& messages, const observation_settings& settings, const prepared_series& run, const observation_set& set, std::FILE* source, started_scan& started,
                 observation_scan& scan, scan_outcome& outcome, bool& read);

}  // namespace korlix
