/*
 * Takes the command line's options to finished tables: it reads the time window, collects and
 * prepares the series, checks the output and runs the scan into one of three sinks. Each sink is a
 * local object passed as a void pointer, with a finish function that casts it back, closes the
 * output and gives the status. The object lives in the caller's frame until run_series returns.
 * Checks that need no transient file come before it is opened, except where the series numbers
 * must be read from it.
 */
#include "table/tables/tables_mode.hpp"

#include "table/output/table_output.hpp"
#include "table/run/files.hpp"
#include "table/run/messages.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/series.hpp"
#include "table/scan/every_number.hpp"
#include "table/tables/each_files.hpp"
#include "table/tables/series_run.hpp"
#include "table/tables/table_writing.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

// The sinks of the program's outputs: what each writes to, and how it is
// closed once the file is read.

struct each_output {
    // `files.names` is filled before the files are opened, and `run` must be set before the scan,
    // since finish_each looks up a series name through it.
    each_files files;
    const prepared_series* run = nullptr;
};

int finish_each(void* context, bool) {
    auto& each = *static_cast<each_output*>(context);
    const bool written = finish_each_files(each.files);
    // Reported after the files are closed, and also when a write failed; the status depends on the
    // writing alone.
    report_hidden_values(each.files.messages, each.files.written,
                         series_name(each.run->list, each.files.written.first_hidden_series));
    return written ? table_done : table_file_failed;
}

struct csv_table {
    table_file out;
    table_writing writing;
    const prepared_series* run = nullptr;
};

int finish_table(void* context, bool) {
    auto& table = *static_cast<csv_table*>(context);
    // The order matters: this writes the last rows into the file that close_table_output then
    // closes, and the totals are taken after both. The file is closed even when rows were lost,
    // and either failure fails the run.
    const bool whole = finish_table_writing(table.writing);
    if (!whole)
        say(table.out.messages, "reading back the rows of the file's second half from the temporary folder failed");
    const bool written = close_table_output(table.out);
    const value_writer values = table_values(table.writing);
    report_hidden_values(table.out.messages, values, series_name(table.run->list, values.first_hidden_series));
    return whole && written ? table_done : table_file_failed;
}

int finish_workbook(void* context, bool read) {
    // The workbook is moved out, so write_workbook's pointer is empty afterwards. Unlike the other
    // two sinks, this one passes on whether the file was read whole.
    return finish_table_workbook(std::move(*static_cast<table_workbook_ptr*>(context)), read);
}

int write_each(const run_state& state, const series_settings& settings, const prepared_series& run, std::FILE* source,
               each_output& each) {
    // A failure here returns before run_series, so finish_each runs only on files that were
    // opened.
    if (const int status = open_each_files(state, source, each.files); status != table_done) return status;
    each.run = &run;
    const series_sink sink{{take_each_record, &each.files}, nullptr, finish_each, &each};
    return run_series(state, settings, run, source, sink);
}

int write_table_file(const run_state& state, const table_options& options, const series_settings& settings,
                     const prepared_series& run, std::FILE* source) {
    csv_table table;
    if (const int status = open_table_output(state, source, options.target, table.out); status != table_done) {
        return status;
    }
    table.run = &run;
    const table_form form{options.format == table_format::wide, options.header, options.full_labels, options.digits};
    const record_sink records = start_table_writing(table.writing, form, table.out.out, run);
    // `parts` holds references to `table.writing` and `run`, and the sink holds its address; all
    // three stay in place until run_series returns.
    const part_output parts = second_part_output(table.writing, run);
    return run_series(state, settings, run, source, series_sink{records, &parts, finish_table, &table});
}

int write_workbook(const run_state& state, const table_options& options, const series_settings& settings,
                   const prepared_series& run, std::FILE* source) {
    table_workbook_ptr workbook;
    if (const int status = open_table_workbook(state.messages, source, options.target, run, workbook);
        status != table_done) {
        return status;
    }
    // The sink is made from the workbook itself, but the context is the address of the pointer
    // that owns it, so that finish_workbook can take it over.
    return run_series(state, settings, run, source,
                      series_sink{table_workbook_sink(*workbook), nullptr, finish_workbook, &workbook});
}

}  // namespace

int run_tables(const table_options& options, run_state& state) {
    time_settings times;
    if (const int status = read_time_settings(state.messages, options, times); status != table_done) return status;
    series_list series;
    if (const int status = collect_series(state, options.series, series); status != table_done) return status;
    // `file` stays null until the source is opened, which tells the later step whether that is
    // still to be done.
    transient_file source;
    if (!series.every_number.empty()) {
        // TYPE:*: the numbers are the file's, read first.
        if (const int status = open_transient(state, options.source, source); status != table_done) return status;
        if (const int status = resolve_every_number(state, options.source, source.file, options.threads, series); status != table_done) {
            return status;
        }
    }
    prepared_series run;
    // `series` is moved from here; the steps below use `run.list`.
    if (const int status = prepare_series(state.messages, std::move(series), run); status != table_done) return status;
    each_output each;
    if (!options.each.empty()) {
        // A bad pattern ends the run here, before any output file is opened; the names wait in
        // `each` for write_each.
        if (const int status = name_each_files(state.messages, options.each, run.list, each.files.names);
            status != table_done) {
            return status;
        }
    }
    if (options.format == table_format::workbook) {
        // Asked first, so a build without workbooks refuses whatever the number of series.
        if (const int status = check_workbooks_built(state.messages); status != table_done) return status;
        if (const int status = check_table_workbook(state.messages, series_count(run)); status != table_done) {
            return status;
        }
    }
    // Already open when a TYPE:* was resolved above; the same open file then serves the scan.
    if (source.file == nullptr) {
        if (const int status = open_transient(state, options.source, source); status != table_done) return status;
    }
    const series_settings settings = series_settings_of(options, times);
    // Leaves before check_outputs, which looks at the single -o target: open_each_files makes its
    // own checks against the source.
    if (!options.each.empty()) return write_each(state, settings, run, source.file, each);
    const named_output table{"-o", options.target};
    if (const int status = check_outputs(state, source.file, {&table, 1}); status != table_done) return status;
    if (options.format == table_format::workbook) return write_workbook(state, options, settings, run, source.file);
    return write_table_file(state, options, settings, run, source.file);
}

}  // namespace korlix
