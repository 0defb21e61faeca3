/*
 * Scans the source for the chosen series, straight into the sink or through a time window placed
 * before it.
 */
#include "table/tables/windowed_scan.hpp"

#include "table/run/time_window.hpp"

namespace korlix {

scan_outcome scan_into(const run_state& state, const table_options& options, std::FILE* source,
                       const prepared_series& series, const time_settings& times, record_sink sink, window_kept& kept,
                       const part_output* parts) {
    scan_split_settings settings;
    settings.fortran_whole = options.fortran_exponents;
    if (!has_window(times)) {
        return scan_source(source, options.source, scan_wanted(series), sink, settings, parts, state.progress);
    }
    // The flags start at zero, one a series, and belong to the caller, so they outlast the local
    // window that points to them.
    kept = window_kept{std::vector<char>(series_count(series), 0), options.from, options.to};
    time_window window;
    start_time_window(window, times, sink);
    window.kept = &kept.series;
    scan_outcome outcome = scan_source(source, options.source, scan_wanted(series),
                                       record_sink{take_windowed_record, &window}, settings, nullptr, state.progress);
    // Comes after the scan, when the window has seen its records.
    report_dropped_labels(window);
    return outcome;
}

}  // namespace korlix
