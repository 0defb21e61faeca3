/*
 * Collects what a caller wants from a later call, one C function at a time, and turns it into the
 * options and run state which that call works with. The setters run inside call, reach the handle
 * through live_request and reject bad input by throwing a refusal. Observations share one slot: a
 * file path, a text or columns, the latest replacing what was there. Rows given as structs are
 * rewritten as text columns, so both kinds have one form from there on. Options are checked when
 * set, and again in options_for, because the request does not know beforehand which kind of call
 * it will serve.
 */
#include "capi/request.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "capi/call.hpp"
#include "table/output/table_output.hpp"
#include "table/run/messages.hpp"
#include "table/run/run_state.hpp"
#include "table/run/text_file.hpp"
#include "table/run/time_options.hpp"

namespace korlix::api {

namespace {

// Looks the name up among the options of the matching library call. Extracting has no such set, so
// it leaves the switch and the answer is false whatever the name.
bool takes(call_kind kind, std::string_view name) {
    switch (kind) {
    case call_kind::read:
        return library_takes(library_call::read, name);
    case call_kind::summarize:
        return library_takes(library_call::summary, name);
    case call_kind::observe:
        return library_takes(library_call::observe, name);
    case call_kind::steps:
        return library_takes(library_call::steps, name);
    case call_kind::extract:
        break;
    }
    return false;
}

// Whether some call takes the option.
bool takes_option(std::string_view name) {
    return takes(call_kind::read, name) || takes(call_kind::summarize, name) || takes(call_kind::observe, name);
}

// The caller's progress callback, of which no exception leaves: one that
// throws stops the reading as a nonzero return does.
int guarded_progress(void* context, std::uint64_t bytes, std::uint64_t size) {
    // The context is the request itself, as korlix_request_progress stored it, so the request has
    // to outlive a reading that reports to it. The caller's own context is passed on unchanged.
    const auto& request = *static_cast<const korlix_request*>(context);
    try {
        return request.caller_progress(request.caller_context, bytes, size);
    } catch (...) {
        return 1;
    }
}

// Throws instead of returning a status, so it belongs inside the lambda given to call, ahead of
// the first use of the request's fields.
korlix_request& live_request(korlix_request* request) {
    if (!is_live(request, request_tag)) throw refusal{KORLIX_BAD_REQUEST, "the request is null or freed"};
    return *request;
}

// A number as an observation file would hold it: the shortest text that
// reads back as the same double.
std::string number_text(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough and the error code of to_chars need not be read. No NUL is written, hence
    // the end pointer sets the length.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// An observation whose every field says none; a caller's row of an older,
// smaller struct is copied over its beginning.
korlix_observation no_observation() {
    // NaN marks an absent number because zero is a usable value. The initializers go by position
    // and have to follow the field order of korlix_observation; two swapped pointers or two
    // swapped numbers would still compile.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    return korlix_observation{nullptr, nullptr, none, none, nullptr, nullptr, none, nullptr, none, nullptr};
}

// An optional text of an observation: null or "" for none.
std::string_view optional_text(const char* text, std::size_t row, std::string_view what) {
    if (text == nullptr) return {};
    return given_text(text, "observation " + std::to_string(row) + ": its " + std::string(what));
}

// An observation file's column, with the cell of a row ("" for none).
struct observation_column {
    const char* head;
    bool always;  // every file has it
    std::string (*cell)(const korlix_observation& row, std::size_t r);
    // Whether a row gives the column; null: its cell is not empty.
    bool (*given)(const korlix_observation& row) = nullptr;
};

std::string number_or_none(double value) { return std::isnan(value) ? std::string() : number_text(value); }

// A time given as text, else as a number; `required` refuses one that is neither.
std::string time_cell(const char* text, double value, std::size_t r, std::string_view what, bool required) {
    // Text wins whenever the pointer is set, even if it points to an empty string: the number is
    // then neither read nor checked.
    if (text != nullptr) return std::string(optional_text(text, r, what));
    // NaN and infinity both fail here, so a required time without text must be a finite number.
    if (required && !std::isfinite(value)) {
        throw refusal{KORLIX_BAD_REQUEST, "observation " + std::to_string(r) + ": its time is no finite number"};
    }
    return number_or_none(value);
}

// The columns in the file's order; a column no row uses is left out.
constexpr observation_column observation_file_columns[] = {
    {"name", false, [](const korlix_observation& row, std::size_t r) { return std::string(optional_text(row.name, r, "name")); }},
    {"series", true,
     [](const korlix_observation& row, std::size_t r) {
         return std::string(given_text(row.series, "observation " + std::to_string(r) + ": its series"));
     }},
    {"time", true,
     [](const korlix_observation& row, std::size_t r) { return time_cell(row.time, row.time_value, r, "time", true); }},
    {"observed", false, [](const korlix_observation& row, std::size_t) { return number_or_none(row.observed); }},
    {"reference_time", false,
     [](const korlix_observation& row, std::size_t r) {
         // Not required: a row with neither a text nor a number gets an empty cell.
         return time_cell(row.reference_time, row.reference_time_value, r, "reference time", false);
     },
     // A reference time given, even empty, makes the observations differences.
     [](const korlix_observation& row) { return row.reference_time != nullptr || !std::isnan(row.reference_time_value); }},
    {"reference_series", false,
     [](const korlix_observation& row, std::size_t r) {
         return std::string(optional_text(row.reference_series, r, "reference series"));
     }},
    {"weight", false, [](const korlix_observation& row, std::size_t) { return number_or_none(row.weight); }},
    {"group", false,
     [](const korlix_observation& row, std::size_t r) { return std::string(optional_text(row.group, r, "group")); }},
};

// The observation file's columns of `rows`: those any of them uses.
korlix::observation_columns observation_columns_of(std::span<const korlix_observation> rows) {
    // Fills the cells row by row into one vector per column, marks the columns in use, then moves
    // those out in the table's order.
    constexpr std::size_t columns = std::size(observation_file_columns);
    std::vector<std::vector<std::string>> cells(columns, std::vector<std::string>(rows.size()));
    bool used[columns] = {};
    // A row's series and time are checked before its other cells.
    constexpr std::size_t checked_first[columns] = {1, 2, 0, 3, 4, 5, 6, 7};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The first bad cell throws, so this order decides which message the caller sees: with a
        // bad series and a bad name in one row, the series is reported.
        for (const std::size_t c : checked_first) {
            const observation_column& column = observation_file_columns[c];
            std::string& cell = cells[c][r];
            cell = column.cell(rows[r], r);
            // One row is enough to keep a column for all rows: with weights NaN and 2, the weight
            // column stays and holds an empty cell and 2. The cell is filled before this test
            // because, without a given function, its emptiness decides.
            used[c] = used[c] || column.always || (column.given != nullptr ? column.given(rows[r]) : !cell.empty());
        }
    }
    korlix::observation_columns given;
    given.rows = rows.size();
    for (std::size_t c = 0; c < columns; ++c) {
        // With no rows nothing was marked, so the result then has no heads, not even those of
        // series and time.
        if (!used[c]) continue;
        given.heads.emplace_back(observation_file_columns[c].head);
        given.cells.push_back(std::move(cells[c]));
    }
    return given;
}

}  // namespace

table_options options_for(const korlix_request* request, call_kind kind, std::string_view source) {
    // A default request stands in for null. It holds no observations, so an observe call without a
    // request ends in the refusal for missing observations.
    const korlix_request empty;
    return options_for(request != nullptr ? *request : empty, kind, source);
}

run_state call_run(const korlix_request* request, std::vector<std::string>& messages) {
    run_state run;
    // The sink keeps the vector's address, so the vector must outlive the returned run.
    run.messages = message_sink{&messages};
    if (request != nullptr) run.progress = request->progress;
    return run;
}

const korlix_request* request_of(const korlix_request* request, bool optional) {
    // The flag excuses null alone; a handle that is not null still has to pass the tag check.
    if (request == nullptr && optional) return nullptr;
    if (!is_live(request, request_tag)) throw refusal{KORLIX_BAD_REQUEST, "the request is null or freed"};
    return request;
}

table_options options_for(const korlix_request& request, call_kind kind, std::string_view source) {
    // Names are checked in the order given, and the first that does not go with the call is named
    // in the refusal. An option accepted when it was set can still fail here, because another kind
    // of call takes it.
    for (const std::string& name : request.given) {
        if (!takes(kind, name)) throw refusal{KORLIX_BAD_REQUEST, name + " is not an option of this call"};
    }
    // The changes below go into a copy, so the source and digits of one call do not stick to the
    // request and it can serve further calls.
    table_options options = request.options;
    options.source = source;
    if (kind == call_kind::observe) {
        using source_kind = korlix_request::observation_source;
        if (request.observations == source_kind::none) {
            throw refusal{KORLIX_BAD_REQUEST, "no observations: give an observation file, its text or rows"};
        }
        options.observations = request.observation_name;
        // The arrays hold numbers: every digit, unless the table's six
        // decimals are asked for.
        if (!options.digits_given) options.digits = value_digits::all;
    }
    return options;
}

}  // namespace korlix::api

using korlix::api::call;
using korlix::api::given_text;
using korlix::api::live_request;
using korlix::api::refusal;
using korlix::api::require;

extern "C" {

KORLIX_API int korlix_request_new(korlix_request** request) {
    return call([&](auto&) {
        // Checked before the write through it. The handle is then nulled first, so a failed
        // allocation leaves the caller with null and not a stray pointer.
        require(request, "the request's address");
        *request = nullptr;
        auto made = std::make_unique<korlix_request>();
        // Tagged while the unique_ptr still owns the request, so the caller gets the pointer only
        // once live_request can recognize it.
        made->tag = korlix::api::request_tag;
        *request = made.release();
        return KORLIX_OK;
    });
}

KORLIX_API void korlix_request_free(korlix_request** request) {
    korlix::api::free_handle(request, korlix::api::request_tag);
}

KORLIX_API int korlix_request_series(korlix_request* request, const char* series) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        std::string error;
        if (!korlix::add_series(given_text(series, "the series"), into.series, error)) {
            throw refusal{KORLIX_BAD_REQUEST, error};
        }
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_numbers(korlix_request* request, const char* type, const int32_t* numbers,
                                      size_t count) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        const std::string_view type_text = given_text(type, "the data type");
        // A null pointer is accepted when the count is zero, since no number is then read through
        // it.
        if (count != 0) require(numbers, "the numbers");
        std::string error;
        if (!korlix::add_series_numbers(type_text, {numbers, count}, into.series, error)) {
            throw refusal{KORLIX_BAD_REQUEST, error};
        }
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_series_file(korlix_request* request, const char* path) {
    return call([&](std::vector<std::string>& messages) {
        korlix_request& into = live_request(request);
        const std::string_view file = given_text(path, "the series file's path");
        // The null request gives a run without a progress callback, so reading this file is not
        // reported to the caller's function.
        korlix::run_state run = korlix::api::call_run(nullptr, messages);
        std::string text;
        // A failed read passes on its own status, while bad contents are refused below as
        // KORLIX_BAD_REQUEST.
        if (const int status = korlix::read_text_file(run, "series file", file, text); status != KORLIX_OK) {
            return status;
        }
        // The file's series go into a copy that replaces the list at the end, so a file that fails
        // halfway leaves the request as it was.
        korlix::series_list added = into.series;
        std::string error;
        if (!korlix::add_series_file(text, added, error)) {
            throw refusal{KORLIX_BAD_REQUEST, korlix::in_brackets(file) + " " + error};
        }
        into.series = std::move(added);
        return KORLIX_OK;
    });
}

KORLIX_API size_t korlix_request_series_count(const korlix_request* request) {
    // There is no status to return here, so a null or freed request counts as 0, the same as a
    // live one without series.
    return korlix::api::is_live(request, korlix::api::request_tag) ? request->series.series.size() : 0;
}

KORLIX_API int korlix_request_option(korlix_request* request, const char* option, const char* value) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        const std::string name(given_text(option, "the option"));
        // A null value becomes the empty string, so the checks below cannot tell the two apart.
        const std::string text(value == nullptr ? std::string_view() : given_text(value, "the option's value"));
        // Checked now as the command line checks it, with the options so far.
        korlix::table_options options = into.options;
        // Options and names are both changed as copies and stored after the last check, so a
        // refused option leaves the two in step with each other.
        std::vector<std::string> given = into.given;
        std::string error;
        if (!korlix::apply_option(name, text, options, given, error)) throw refusal{KORLIX_BAD_REQUEST, error};
        // A name that apply_option accepts may still belong to no library call.
        if (!korlix::api::takes_option(name)) throw refusal{KORLIX_BAD_REQUEST, name + " is not an option of the library"};
        if (std::string problem = korlix::time_value_problem(name, text); !problem.empty()) {
            throw refusal{KORLIX_BAD_REQUEST, problem};
        }
        into.options = std::move(options);
        into.given = std::move(given);
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_progress(korlix_request* request, korlix_progress progress, void* context) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        into.caller_progress = progress;
        into.caller_context = context;
        // The report carries the request, not the caller's context, because guarded_progress needs
        // both caller fields. A null callback gives an empty report, which keeps guarded_progress
        // from calling through null.
        into.progress = progress == nullptr ? korlix::progress_report{}
                                            : korlix::progress_report{korlix::api::guarded_progress, &into};
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observation_file(korlix_request* request, const char* path) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        // The path is stored without opening the file, so a wrong path does not show at this
        // point.
        into.observation_name = given_text(path, "the observation file's path");
        into.observation_text.clear();
        into.observation_columns = {};
        into.observations = korlix_request::observation_source::file;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observation_text(korlix_request* request, const char* name, const char* text,
                                               size_t size) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        const std::string_view named = given_text(name, "the observations' name");
        if (size != 0) require(text, "the observations' text");
        // The length comes from size, so the text needs no closing NUL and may contain one. Null
        // gets here only with a size of 0.
        into.observation_text.assign(text == nullptr ? "" : text, size);
        into.observation_columns = {};
        into.observation_name = named;
        into.observations = korlix_request::observation_source::text;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observation_columns(korlix_request* request, const char* name,
                                                  const char* const* heads, const char* const* const* cells,
                                                  size_t columns, size_t rows) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        const std::string_view named = given_text(name, "the observations' name");
        if (columns != 0) {
            require(heads, "the columns' heads");
            require(cells, "the columns' cells");
        }
        korlix::observation_columns given;
        given.rows = rows;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string what = "column " + std::to_string(c);
            given.heads.emplace_back(given_text(heads[c], what + "'s head"));
            // Cells are indexed by column, then by row: cells[1][0] is the first row of the second
            // column. With no rows a column's pointer may be null.
            if (rows != 0) require(cells[c], what + "'s cells");
            // Starts as one empty string per row, so a null cell simply stays empty.
            std::vector<std::string>& column = given.cells.emplace_back(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                if (cells[c][r] != nullptr) column[r] = given_text(cells[c][r], what + ", row " + std::to_string(r));
            }
        }
        // Reached once each head and cell has passed; a refusal above leaves the earlier
        // observations in place.
        into.observation_columns = std::move(given);
        into.observation_text.clear();
        into.observation_name = named;
        into.observations = korlix_request::observation_source::columns;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observations_sized(korlix_request* request, const void* rows, size_t count,
                                                 size_t row_size) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        if (count != 0) require(rows, "the observations");
        // Has to come before the copying below, which writes row_size bytes into a
        // korlix_observation.
        korlix::api::check_struct_size(row_size, korlix::api::first_observation_size, sizeof(korlix_observation),
                                       "korlix_observation");
        std::vector<korlix_observation> read(count, korlix::api::no_observation());
        for (std::size_t r = 0; r < count; ++r) {
            // The caller's row size is the stride: at 64 bytes a row, row 2 starts at byte 128.
            // Fields past row_size keep the none values set above.
            std::memcpy(&read[r], static_cast<const unsigned char*>(rows) + r * row_size, row_size);
        }
        // The copied rows still point at the caller's texts; this turns them into owned strings,
        // so the caller's memory is not needed after the call. A bad row throws before the request
        // changes.
        into.observation_columns = korlix::api::observation_columns_of(read);
        into.observation_text.clear();
        into.observation_name = "observations given";
        into.observations = korlix_request::observation_source::columns;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observations(korlix_request* request, const korlix_observation* rows, size_t count) {
    // Reads rows at the struct size this library was built with; a caller compiled against a
    // smaller struct has to pass its own size to the sized form.
    return korlix_request_observations_sized(request, rows, count, sizeof(korlix_observation));
}

}  // extern "C"
