/*
 * Runs a scan of the transient file for the chosen series, closes the sink, and then reports on
 * the series. Records go straight to the sink, or first through a time window that passes them on.
 * The flags in `kept`, set during the scan, serve the report at the end. The sink is finished
 * before that report, and a stopped scan returns before either.
 */
#include "table/tables/series_run.hpp"

#include "table/run/files.hpp"
#include "table/run/messages.hpp"
#include "table/run/time_window.hpp"
#include "table/scan/series_report.hpp"

namespace korlix {

namespace {

// The scan, through the window when one is given; `kept` tells afterwards
// which series had a record inside it.
scan_outcome scan_into(const run_state& state, const series_settings& settings, std::FILE* source,
                       const prepared_series& run, const series_sink& sink, window_kept& kept) {
    scan_split_settings split;
    split.fortran_whole = settings.fortran_whole;
    split.threads = settings.threads;
    const time_settings& times = settings.times;
    if (!has_window(times)) {
        return scan_source(source, settings.source, scan_wanted(run), sink.records, split, sink.parts, state.progress);
    }
    // One flag a series, all zero at first. It is filled before the window takes its address
    // below; without a window `kept` stays empty.
    kept = window_kept{std::vector<char>(series_count(run), 0), times.from_text, times.to_text};
    time_window window;
    start_time_window(window, times, sink.records);
    window.kept = &kept.series;
    // No `parts` here: a second part writes through a sink of its own, so its records would go
    // round the window.
    scan_outcome outcome = scan_source(source, settings.source, scan_wanted(run),
                                       record_sink{take_windowed_record, &window}, split, nullptr, state.progress);
    report_dropped_labels(state.messages, window);
    return outcome;
}

}  // namespace

series_settings series_settings_of(const table_options& options, const time_settings& times) {
    return series_settings{options.source, times, options.strict, options.fortran_exponents,
                           scan_threads(options.threads)};
}

int run_series(const run_state& state, const series_settings& settings, const prepared_series& run, std::FILE* source,
               const series_sink& sink) {
    window_kept kept;
    const scan_outcome outcome = scan_into(state, settings, source, run, sink, kept);
    if (outcome.stopped) return table_stopped;
    const bool read = transient_was_read(state.messages, source, settings.source, outcome.read_failure,
                                         outcome.how == part_reading::changed);
    // The sink is finished even after a failed read, so that it can close its output; the failed
    // read then decides the status, whatever the sink returned.
    const int finished = sink.finish(sink.context, read);
    if (!read) return table_file_failed;
    if (finished != table_done) return finished;
    return report_series_without_records(state.messages, run, outcome, settings.source, settings.strict, kept);
}

}  // namespace korlix
