// korlix_read and korlix_extract: series into a korlix_table, and its
// accessors.
#include <memory>

#include "capi/call.hpp"
#include "capi/request.hpp"
#include "capi/series_table.hpp"
#include "extract/extract_series.hpp"
#include "platform/code_page.hpp"
#include "table/run/files.hpp"
#include "table/run/series.hpp"
#include "table/run/time_window.hpp"
#include "table/scan/every_number.hpp"
#include "table/scan/series_report.hpp"
#include "table/tables/series_run.hpp"

namespace korlix::api {

namespace {

// Builds an empty table whose names, types and numbers are parallel: position i in each belongs to
// series i of the list. The list must be final by then, as series added to it later would have no
// place in the table.
std::unique_ptr<korlix_table> table_of(int form, const series_list& list) {
    std::vector<std::string> names, types;
    std::vector<std::int32_t> numbers;
    names.reserve(list.series.size());
    types.reserve(list.series.size());
    numbers.reserve(list.series.size());
    for (std::size_t i = 0; i < list.series.size(); ++i) {
        names.push_back(series_name(list, i));
        types.push_back(series_type(list, i));
        numbers.push_back(list.series[i].number);
    }
    return new_table(form, std::move(names), std::move(types), std::move(numbers));
}

// Fills the table once the file is read.
struct filling_output {
    table_filling filling;
    // Borrowed from read_series, and read only when finish_filling runs.
    const time_settings* times = nullptr;
    message_sink messages;
};

// Runs as the last step of the series sink, while run_series is still at work. Its messages
// therefore arrive before read_series moves them into the table's warnings. The context must be
// the filling_output whose filling the sink has been writing to.
int finish_filling(void* context, bool) {
    auto& output = *static_cast<filling_output*>(context);
    finish_table_filling(output.messages, output.filling, *output.times, has_window(*output.times));
    return table_done;
}

// Works from cheap checks to costly ones: form, options, times and series names are settled before
// the file is opened, and the table is made only once the list of series is final. Each early
// return leaves *out as korlix_read set it, null, and the unique_ptr frees a table already begun.
int read_series(std::string_view source, const korlix_request& request, int form, std::vector<std::string>& messages,
                korlix_table** out) {
    if (form != KORLIX_WIDE && form != KORLIX_LONG) throw refusal{KORLIX_BAD_REQUEST, "the form is neither wide nor long"};
    const table_options options = options_for(request, call_kind::read, source);
    run_state state = call_run(&request, messages);
    time_settings times;
    if (const int status = read_time_settings(state.messages, options, times); status != table_done) return status;
    if (request.series.series.empty()) return usage_error(state.messages, "no series given");
    std::string error;
    if (!names_are_unique(request.series, error)) return usage_error(state.messages, error);
    transient_file transient;
    if (const int status = open_transient(state, options.source, transient); status != table_done) return status;
    // A copy, because the request is const and the next step may change the list.
    series_list series = request.series;
    // Needs the open file, and has to come before prepare_series, which takes the list over by
    // move.
    if (const int status = resolve_every_number(state, options.source, transient.file, options.threads, series); status != table_done) {
        return status;
    }
    prepared_series run;
    if (const int status = prepare_series(state.messages, std::move(series), run, false); status != table_done) {
        return status;
    }
    // Made from run.list and not from request.series, so that the table has the series as they
    // stand after the two steps above.
    std::unique_ptr<korlix_table> table = table_of(form, run.list);
    filling_output output;
    output.times = &times;
    output.messages = state.messages;
    // The filling writes into *table from here on, so the table has to stay in place until
    // run_series has returned.
    start_table_filling(output.filling, *table, options.full_labels);
    // A large file's second part fills tables of its own meanwhile.
    table_pieces pieces;
    // pieces, parts, output and sink refer to one another by address. All of them live in this
    // function's frame, which is enough because run_series gets them only for the length of its
    // call.
    pieces.whole = table.get();
    pieces.whole_filling = &output.filling;
    const part_output parts = table_pieces_output(pieces);
    // Records go to the filling, the second part's records go through parts, and finish_filling
    // closes the table with output as its context.
    const series_sink sink{table_filling_sink(output.filling), &parts, finish_filling, &output};
    if (const int status = run_series(state, series_settings_of(options, times), run, transient.file, sink);
        status != table_done) {
        return status;
    }
    // Must follow run_series: finish_filling still adds messages during it, and those would be
    // lost to the table if the list were moved earlier.
    table->warnings = std::move(messages);
    // Set last, as the accessors accept a table only by this tag.
    table->tag = table_tag;
    *out = table.release();
    return KORLIX_OK;
}

// One pass of the scan over the open transient file on the calling thread,
// as korlix reads it, with the progress report. Returns table_done,
// KORLIX_STOPPED, or the status after a message.
int scan_in_one_pass(const run_state& state, const transient_file& transient, const std::string& argument,
                     const series_plan& plan, scan_scratch scratch, record_sink sink) {
    source_reading reading;
    const byte_source bytes = start_source_reading(reading, transient.file, state.progress);
    scan_transient(bytes, plan, scratch, sink, best_simd_level());
    // Comes before the outcome is looked at: both the stop and the failure are read from reading
    // after it has been ended.
    end_source_reading(reading);
    // Asked before the failure, so that a scan the caller stopped returns KORLIX_STOPPED and is
    // not reported as a file that could not be read.
    if (reading.progress.stopped) return KORLIX_STOPPED;
    return transient_was_read(state.messages, transient.file, argument, reading.failure) ? table_done
                                                                                         : table_file_failed;
}

// Reads one series by type and number without building options from the request, which serves only
// to set up the run through call_run. Unlike read_series it scans in one pass on the calling
// thread, and the result is always in the long form.
int extract_one(std::string_view source, std::string_view type, std::int32_t number, const korlix_request* request,
                std::vector<std::string>& messages, korlix_table** out) {
    run_state state = call_run(request, messages);
    std::string type_bytes;
    // The scan looks for the type in the file's code page, so the text is converted first. A type
    // that cannot be converted cannot be searched for, and the call ends before the file is
    // opened. The table keeps the type as the caller gave it.
    if (!code_page_bytes(type, type_bytes)) {
        return usage_error(state.messages, "the data type " + in_quotes(type) + ": the transient file's " +
                                               code_page_name() + " cannot hold it");
    }
    transient_file transient;
    // The single series is named type, colon, number in the table made below: type "flow" with
    // number 3 becomes "flow:3".
    if (const int status = open_transient(state, std::string(source), transient); status != table_done) return status;
    // Any type is korlix's, also one that a SERIES text cannot give.
    std::unique_ptr<korlix_table> table =
        new_table(KORLIX_LONG, {std::string(type) + ":" + std::to_string(number)}, {std::string(type)}, {number});
    // korlix's own scan of one series (extract_series), read with the
    // progress report.
    table_filling filling;
    start_table_filling(filling, *table, false);
    one_series_plan plan;
    // The plan is made with the converted bytes, not with the caller's text, which may differ from
    // them outside ASCII.
    plan_one_series(plan, wanted_series{type_bytes, number});
    fortran_values fortran;
    scan_scratch scratch = plan.scratch();
    // The scan notes here what report_fortran_values turns into messages below, so fortran has to
    // outlive the scan.
    scratch.fortran = &fortran;
    if (const int status = scan_in_one_pass(state, transient, std::string(source), plan.plan(), scratch,
                                            table_filling_sink(filling));
        status != table_done) {
        return status;
    }
    // Only after a scan that succeeded, and before the messages are moved into the table.
    report_fortran_values(state.messages, fortran);
    // No time options are read in this call, so default settings are passed, and the last
    // argument, which read_series takes from has_window, is fixed to true.
    finish_table_filling(state.messages, filling, time_settings{}, true);
    table->warnings = std::move(messages);
    table->tag = table_tag;
    *out = table.release();
    return KORLIX_OK;
}

// Stands in where the scan wants a record sink although no series is planned; it returns true and
// keeps nothing.
bool no_record(void*, const scan_record&) { return true; }

// Collects the time steps of the file without any series. The table starts with empty lists of
// names, types and numbers, and the scan fills it through the step sink in place of the record
// sink.
int read_steps(std::string_view source, const korlix_request* request, std::vector<std::string>& messages,
               korlix_table** out) {
    const table_options options = options_for(request, call_kind::steps, source);
    run_state state = call_run(request, messages);
    time_settings times;
    if (const int status = read_time_settings(state.messages, options, times); status != table_done) return status;
    transient_file transient;
    if (const int status = open_transient(state, options.source, transient); status != table_done) return status;
    std::unique_ptr<korlix_table> table = new_table(KORLIX_WIDE, {}, {}, {});
    table_filling filling;
    start_table_filling(filling, *table, options.full_labels);
    // No series: the scan follows the date and time pairs alone.
    const step_sink steps = table_steps_sink(filling);
    // Value-initialized, so that what is not set here is null or zero; the step sink is the only
    // part given. scratch keeps its address, so steps must live until the scan is over.
    scan_scratch scratch{};
    scratch.steps = &steps;
    // The empty plan asks for no series, which is why no_record is enough as the sink.
    if (const int status = scan_in_one_pass(state, transient, options.source, series_plan{}, scratch,
                                            record_sink{no_record, nullptr});
        status != table_done) {
        return status;
    }
    finish_table_filling(state.messages, filling, times, false);
    table->warnings = std::move(messages);
    table->tag = table_tag;
    *out = table.release();
    return KORLIX_OK;
}

// Gives null for a table that fails the tag check, which lets the accessors below test the handle
// and choose their neutral answer in one expression.
const korlix_table* live(const korlix_table* table) { return is_live(table, table_tag) ? table : nullptr; }

// Makes an empty array null for the caller, whatever its data() would give.
template <class T>
const T* array_or_null(const growing_array<T>& array) {
    return array.size == 0 ? nullptr : array.data();
}

}  // namespace

}  // namespace korlix::api

using namespace korlix::api;

extern "C" {

KORLIX_API int korlix_read(const char* source, const korlix_request* request, int form, korlix_table** table) {
    return call([&](std::vector<std::string>& messages) {
        // Has to come first, since the next line writes through the address. After that a call
        // that fails leaves null in the caller's handle.
        require(table, "the table's address");
        *table = nullptr;
        const std::string_view path = given_text(source, "the transient file's path");
        return read_series(path, *request_of(request), form, messages, table);
    });
}

// The type and the number arrive as separate arguments and not as a series text, so the request's
// own series list has no part in this call.
KORLIX_API int korlix_extract(const char* source, const char* type, int32_t number, const korlix_request* request,
                              korlix_table** table) {
    return call([&](std::vector<std::string>& messages) {
        require(table, "the table's address");
        *table = nullptr;
        const std::string_view path = given_text(source, "the transient file's path");
        const std::string_view type_text = given_text(type, "the data type");
        return extract_one(path, type_text, number, request_of(request, true), messages, table);
    });
}

KORLIX_API int korlix_steps(const char* source, const korlix_request* request, korlix_table** table) {
    return call([&](std::vector<std::string>& messages) {
        require(table, "the table's address");
        *table = nullptr;
        const std::string_view path = given_text(source, "the transient file's path");
        return read_steps(path, request_of(request, true), messages, table);
    });
}

// Null when the table holds no such marks, as well as for a handle that is not live.
KORLIX_API const uint8_t* korlix_table_step_dated(const korlix_table* table) {
    return live(table) && !table->dated.empty() ? table->dated.data() : nullptr;
}

KORLIX_API const double* korlix_table_step_times(const korlix_table* table, int axis) {
    if (!live(table) || (axis != KORLIX_MODEL_TIME && axis != KORLIX_CALENDAR_TIME)) return nullptr;
    // Index 0 holds the model times and index 1 the calendar times. The check above lets only
    // these two axes through, so no other value can fall to index 0 unnoticed.
    const std::vector<double>& times = table->axis_times[axis == KORLIX_CALENDAR_TIME ? 1 : 0];
    return times.empty() ? nullptr : times.data();
}

KORLIX_API const char* korlix_table_step_lines(const korlix_table* table, size_t* size) {
    if (size != nullptr) *size = live(table) ? table->lines.size() : 0;
    // The text is given only if there is one dated mark for each step; otherwise the lines would
    // not match the table's steps.
    return live(table) && table->steps == table->dated.size() ? table->lines.c_str() : nullptr;
}

KORLIX_API void korlix_table_free(korlix_table** table) { free_handle(table, table_tag); }

KORLIX_API int korlix_table_form(const korlix_table* table) { return live(table) ? table->form : -1; }

KORLIX_API size_t korlix_table_step_count(const korlix_table* table) { return live(table) ? table->steps : 0; }

KORLIX_API size_t korlix_table_series_count(const korlix_table* table) { return live(table) ? table->series : 0; }

KORLIX_API size_t korlix_table_entry_count(const korlix_table* table) { return live(table) ? table->values.size : 0; }

// This and the next two functions give the same answers as the _count functions they call.
KORLIX_API size_t korlix_table_steps(const korlix_table* table) { return korlix_table_step_count(table); }

KORLIX_API size_t korlix_table_series(const korlix_table* table) { return korlix_table_series_count(table); }

KORLIX_API size_t korlix_table_entries(const korlix_table* table) { return korlix_table_entry_count(table); }

KORLIX_API const double* korlix_table_values(const korlix_table* table) {
    return live(table) ? array_or_null(table->values) : nullptr;
}

// The count is written in either case, so 0 together with null means that there are none.
KORLIX_API const uint64_t* korlix_table_no_number(const korlix_table* table, size_t* count) {
    if (count != nullptr) *count = live(table) ? table->no_number.size : 0;
    return live(table) ? array_or_null(table->no_number) : nullptr;
}

KORLIX_API const uint64_t* korlix_table_record_steps(const korlix_table* table) {
    return live(table) ? array_or_null(table->record_steps) : nullptr;
}

KORLIX_API const uint32_t* korlix_table_record_series(const korlix_table* table) {
    return live(table) ? array_or_null(table->record_series) : nullptr;
}

KORLIX_API const double* korlix_table_times(const korlix_table* table) {
    return live(table) ? array_or_null(table->times) : nullptr;
}

KORLIX_API int korlix_table_time_axis(const korlix_table* table) { return live(table) ? table->time_axis : -1; }

KORLIX_API const char* korlix_table_label(const korlix_table* table, size_t step, size_t* size) {
    if (size != nullptr) *size = 0;
    if (!live(table) || step >= table->steps) return nullptr;
    // label_ends holds where each label stops in the joined text, so a label begins where the one
    // before it ended, and the first at 0. With ends 5 and 12, step 1 begins at 5 and is 7 bytes
    // long. The pointer leads into that joined text, so the size is what marks the label's end.
    const std::uint64_t begin = step == 0 ? 0 : table->label_ends[step - 1];
    if (size != nullptr) *size = static_cast<size_t>(table->label_ends[step] - begin);
    return table->label_text.data() + begin;
}

KORLIX_API const char* korlix_table_label_text(const korlix_table* table, size_t* size) {
    if (size != nullptr) *size = live(table) ? table->label_text.size() : 0;
    return live(table) ? table->label_text.c_str() : nullptr;
}

KORLIX_API const uint64_t* korlix_table_label_ends(const korlix_table* table) {
    return live(table) ? array_or_null(table->label_ends) : nullptr;
}

KORLIX_API const char* korlix_table_series_name(const korlix_table* table, size_t series) {
    return live(table) && series < table->series ? table->names[series].c_str() : nullptr;
}

KORLIX_API const char* korlix_table_series_type(const korlix_table* table, size_t series) {
    return live(table) && series < table->series ? table->types[series].c_str() : nullptr;
}

// The 0 for a wrong index can also be a real number, as korlix_extract takes any; compare the
// index with korlix_table_series_count first.
KORLIX_API int32_t korlix_table_series_number(const korlix_table* table, size_t series) {
    return live(table) && series < table->series ? table->numbers[series] : 0;
}

KORLIX_API uint64_t korlix_table_series_records(const korlix_table* table, size_t series) {
    return live(table) && series < table->series ? table->records[series] : 0;
}

// One block for all the names, to be read with its size, because data() is returned and the size
// is the only bound given.
KORLIX_API const char* korlix_table_series_names(const korlix_table* table, size_t* size) {
    if (size != nullptr) *size = live(table) ? table->joined_names.size() : 0;
    return live(table) ? table->joined_names.data() : nullptr;
}

KORLIX_API const char* korlix_table_series_types(const korlix_table* table, size_t* size) {
    if (size != nullptr) *size = live(table) ? table->joined_types.size() : 0;
    return live(table) ? table->joined_types.data() : nullptr;
}

// Null when the table has no series, so that an empty list never yields a pointer to read from.
KORLIX_API const int32_t* korlix_table_series_numbers(const korlix_table* table) {
    return live(table) && table->series != 0 ? table->numbers.data() : nullptr;
}

// These are the messages of the call that made the table, moved in once it had succeeded. A failed
// call makes no table, so its messages are not found here.
KORLIX_API size_t korlix_table_warning_count(const korlix_table* table) {
    return live(table) ? table->warnings.size() : 0;
}

KORLIX_API const char* korlix_table_warning(const korlix_table* table, size_t index) {
    return live(table) ? warning_at(table->warnings, index) : nullptr;
}

}  // extern "C"
