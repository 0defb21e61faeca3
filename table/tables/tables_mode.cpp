#include "table/tables/tables_mode.hpp"

#include "table/tables/each_files.hpp"
#include "table/tables/table_writing.hpp"
#include "table/run/messages.hpp"
#include "table/run/files.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/series.hpp"
#include "table/scan/series_report.hpp"
#include "table/scan/source_scan.hpp"
#include "table/output/table_output.hpp"
#include "table/tables/windowed_scan.hpp"

#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

int write_each(const run_state& state, const table_options& options, const prepared_series& run, const time_settings& times, std::FILE* source,
             each_files& files) {
    if (const int status = open_each_files(state, source, files); status != table_done) return status;
    window_kept kept;
    const scan_outcome outcome = scan_into(state, options, source, run, times, record_sink{take_each_record, &files}, kept);
    const bool read = transient_was_read(source, options.source, outcome.how == part_reading::changed);
    const bool written = finish_each_files(files);
    report_hidden_values(files.written, series_name(run.list, files.written.first_hidden_series));
    if (!read || !written) return table_file_failed;
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}

int write_table_file(const run_state& state, const table_options& options, const prepared_series& run, const time_settings& times,
                   std::FILE* source) {
    table_file out;
    if (const int status = open_table_output(state, source, options.target, out); status != table_done) return status;
    table_writing writing;
    const table_form form{options.format == table_format::wide, options.header, options.full_labels, options.digits};
    const record_sink sink = start_table_writing(writing, form, out.out, run);
    const part_output parts = second_part_output(writing, run);
    window_kept kept;
    const scan_outcome outcome = scan_into(state, options, source, run, times, sink, kept, &parts);
    const bool whole = finish_table_writing(writing);
    if (!whole) say("reading back the rows of the file's second half from the temporary folder failed");
    const bool read = transient_was_read(source, options.source, outcome.how == part_reading::changed);
    const bool written = close_table_output(out);
    const value_writer values = table_values(writing);
    report_hidden_values(values, series_name(run.list, values.first_hidden_series));
    if (!read || !written || !whole) return table_file_failed;
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}

int write_workbook(const run_state& state, const table_options& options, const prepared_series& run, const time_settings& times,
                   std::FILE* source) {
    table_workbook_ptr workbook;
    if (const int status = open_table_workbook(source, options.target, run, workbook); status != table_done) {
        return status;
    }
    window_kept kept;
    const scan_outcome outcome = scan_into(state, options, source, run, times, table_workbook_sink(*workbook), kept);
    const bool read = transient_was_read(source, options.source, outcome.how == part_reading::changed);
    if (const int status = finish_table_workbook(std::move(workbook), read); status != table_done) return status;
    return report_series_without_records(run, outcome, options.source, options.strict, kept);
}

}  // namespace

int run_tables(const table_options& options, run_state& state) {
    time_settings times;
    if (const int status = read_time_settings(options, times); status != table_done) return status;
    series_list series;
    if (const int status = collect_series(state, options.series, series); status != table_done) return status;
    prepared_series run;
    if (const int status = prepare_series(std::move(series), run); status != table_done) return status;
    each_files files;
    if (!options.each.empty()) {
        if (const int status = name_each_files(options.each, run.list, files.names); status != table_done) {
            return status;
        }
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_workbooks_built(); status != table_done) return status;
        if (const int status = check_table_workbook(series_count(run)); status != table_done) return status;
    }
    transient_file source;
    if (const int status = open_transient(state, options.source, source); status != table_done) return status;
    if (!options.each.empty()) return write_each(state, options, run, times, source.file, files);
    const named_output table{"-o", options.target};
    if (const int status = check_outputs(state, source.file, {&table, 1}); status != table_done) return status;
    if (options.format == table_format::workbook) return write_workbook(state, options, run, times, source.file);
    return write_table_file(state, options, run, times, source.file);
}

}  // namespace korlix
