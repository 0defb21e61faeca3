/*
 * Takes a run from its options to a closed output. Time settings, series and file names are worked
 * out before the transient file is opened, so a mistake in them ends the run before an output is
 * touched. One of three writers then opens its output, gives the scan a record sink that points to
 * its own state, and finishes that state once the scan is over. Each writer checks the reading as
 * well as the writing before it reports series without records, so that report speaks of complete
 * runs only.
 */
#include "table/table_mode.hpp"

#include "table/each_files.hpp"
#include "table/messages.hpp"
#include "table/run_files.hpp"
#include "table/run_series.hpp"
#include "table/series_report.hpp"
#include "table/source_scan.hpp"
#include "table/table_output.hpp"
#include "table/time_window.hpp"

#ifdef KORLIX_WORKBOOKS
#include "table/workbook_file.hpp"
#include "table/workbook_table.hpp"
#endif

namespace korlix {

namespace {

// The scan into `sink`, through the time window when one is given.
scan_outcome scan_into(std::FILE* source, const table_options& options, const run_series& run,
                       const time_settings& times, record_sink sink, window_kept& kept) {
    // Without a window the sink gets the records directly, and `kept` stays as the caller made it.
    if (!has_window(times)) return scan_source(source, options.source, scan_wanted(run), sink);
    // One flag per series, all zero. This comes before the scan because the window points into
    // `kept`: assigned later, it would wipe the flags. `kept` belongs to the caller and outlives
    // the window, which ends with this function.
    kept = window_kept{std::vector<char>(series_count(run), 0), options.from, options.to};
    time_window window{&times, sink};
    window.kept = &kept.series;
    scan_outcome outcome =
        scan_source(source, options.source, scan_wanted(run), record_sink{take_windowed_record, &window});
    // Reported once the scan is over, when the window has seen all the records it will get.
    report_dropped_labels(window);
    return outcome;
}

int run_each(const table_options& options, const run_series& run, const time_settings& times, std::FILE* source,
             each_files& files) {
    // The open is given `source` so that a pattern that leads to the transient file itself is
    // refused before anything is emptied.
    if (const int status = open_each_files(source, files); status != table_done) return status;
    window_kept kept;
    const scan_outcome outcome = scan_into(source, options, run, times, record_sink{take_each_record, &files}, kept);
    const bool read = transient_was_read(source, options.source);
    // Called whether or not the read succeeded: the sink still holds text it has not written, and
    // files may still be open. Both results are therefore taken first and tested together below.
    const bool written = finish_each_files(files);
    if (!read || !written) return table_file_failed;
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}

int run_table_file(const table_options& options, const run_series& run, const time_settings& times,
                   std::FILE* source) {
    std::FILE* out = nullptr;
    if (const int status = open_table_output(source, options.target, out); status != table_done) return status;
    // Both tables are declared outside the branch, though one is used, because the sink keeps a
    // pointer to it until the scan has ended.
    wide_table wide;
    long_list list;
    record_sink sink{};
    if (options.format == table_format::wide) {
        wide.out = out;
        wide.series = &run;
        start_wide_table(wide, options.header);
        sink = record_sink{take_wide_record, &wide};
    } else {
        list.out = out;
        start_long_list(list, run, options.header);
        sink = record_sink{take_long_record, &list};
    }
    window_kept kept;
    const scan_outcome outcome = scan_into(source, options, run, times, sink, kept);
    // The wide table holds its last row back until it is finished, so this must come before the
    // output is closed.
    if (options.format == table_format::wide) {
        finish_wide_table(wide);
    } else {
        finish_long_list(list);
    }
    // The output is closed even after a failed read; either failure then fails the run.
    const bool read = transient_was_read(source, options.source);
    const bool written = close_table_output(out, options.target);
    if (!read || !written) return table_file_failed;
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}

#ifdef KORLIX_WORKBOOKS
int run_workbook(const table_options& options, const run_series& run, const time_settings& times, std::FILE* source) {
    workbook_target target;
    if (const int status = open_workbook(source, options.target, target); status != table_done) return status;
    workbook_table table;
    start_workbook_table(table, target.workbook, run);
    window_kept kept;
    const scan_outcome outcome = scan_into(source, options, run, times, record_sink{take_workbook_record, &table}, kept);
    finish_workbook_table(table);
    const bool read = transient_was_read(source, options.source);
    // Looked at only after the table is finished, so that an error from any step so far counts.
    // The workbook is then discarded, not finished.
    if (table.error != LXW_NO_ERROR) {
        say("writing the workbook failed: " + std::string(lxw_strerror(table.error)));
        discard_workbook(target);
        return table_file_failed;
    }
    // Finishing comes before the tests of `read` and `table.cut`: in both cases the workbook is
    // finished with the records it got, and the status tells that it is not complete.
    if (!finish_workbook(target)) return table_file_failed;
    if (!read) return table_file_failed;
    if (table.cut) {
        say("the workbook is full: its sheet ends at Excel's last row, 1,048,576, with the label " +
            in_quotes(table.last_label) + "; the records after it are not in it (--format long, or --from and --to, "
            "take them all)");
        return table_file_failed;
    }
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}
#endif

}  // namespace

// The order matters: `series` is moved into `run` by prepare_series, so later steps use `run`
// alone, and file names come from `run.list`, whose positions are the indexes the sink looks files
// up by.
int run_tables(const table_options& options) {
    time_settings times;
    if (const int status = read_time_settings(options, times); status != table_done) return status;
    series_list series;
    if (const int status = collect_series(options.series, series); status != table_done) return status;
    run_series run;
    if (const int status = prepare_series(std::move(series), run); status != table_done) return status;
    each_files files;
    if (!options.each.empty()) {
        if (const int status = name_each_files(options.each, run.list, files.names); status != table_done) {
            return status;
        }
    }
    if (options.format == table_format::workbook) {
#ifdef KORLIX_WORKBOOKS
        // One column goes to the labels, so the most series a sheet takes is `sheet_columns` - 1;
        // a count equal to `sheet_columns` is already one too many.
        if (series_count(run) >= sheet_columns) {
            return usage_error("a workbook sheet holds " + std::to_string(sheet_columns - 1) +
                               " series beside its labels, not " + std::to_string(series_count(run)) +
                               ": write --format long, or fewer series");
        }
#else
        return usage_error("this korlix-table was built without workbooks (libxlsxwriter); write CSV instead");
#endif
    }
    std::FILE* source = nullptr;
    if (const int status = open_transient(options.source, source); status != table_done) return status;
    int status = table_done;
    // --each is tested first, so it decides the writer whatever the format is.
    if (!options.each.empty()) {
        status = run_each(options, run, times, source, files);
#ifdef KORLIX_WORKBOOKS
    } else if (options.format == table_format::workbook) {
        status = run_workbook(options, run, times, source);
#endif
    } else {
        status = run_table_file(options, run, times, source);
    }
    // The writers compare their outputs with `source` and ask whether it was read without error,
    // so it is closed only after they return.
    close_transient(source);
    return status;
}

}  // namespace korlix
