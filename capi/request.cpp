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
    const auto& request = *static_cast<const korlix_request*>(context);
    try {
        return request.caller_progress(request.caller_context, bytes, size);
    } catch (...) {
        return 1;
    }
}

korlix_request& live_request(korlix_request* request) {
    if (!is_live(request, request_tag)) throw refusal{KORLIX_BAD_REQUEST, "the request is null or freed"};
    return *request;
}

// A number as an observation file would hold it: the shortest text that
// reads back as the same double.
std::string number_text(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// An observation whose every field says none; a caller's row of an older,
// smaller struct is copied over its beginning.
korlix_observation no_observation() {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    return korlix_observation{nullptr, nullptr, none, none, nullptr, nullptr, none, nullptr, none, nullptr};
}

// An optional text of an observation: null or "" for none.
std::string_view optional_text(const char* text, std::size_t row, std::string_view what) {
    if (text == nullptr) return {};
    return given_text(text, "observation " + std::to_string(row) + ": its " + std::string(what));
}

// The observation file's text of `rows`: the columns any of them uses.
std::string observation_file_text(std::span<const korlix_observation> rows) {
    bool any[8] = {};  // name, series, time, observed, reference_time, reference_series, weight, group
    any[1] = any[2] = true;
    for (const korlix_observation& row : rows) {
        any[0] = any[0] || (row.name != nullptr && *row.name != 0);
        any[3] = any[3] || !std::isnan(row.observed);
        any[4] = any[4] || row.reference_time != nullptr || !std::isnan(row.reference_time_value);
        any[5] = any[5] || (row.reference_series != nullptr && *row.reference_series != 0);
        any[6] = any[6] || !std::isnan(row.weight);
        any[7] = any[7] || (row.group != nullptr && *row.group != 0);
    }
    const char* const heads[] = {"name", "series", "time", "observed", "reference_time", "reference_series", "weight",
                                 "group"};
    std::string text;
    for (std::size_t c = 0; c < 8; ++c) {
        if (!any[c]) continue;
        if (!text.empty()) text += ',';
        text += heads[c];
    }
    text += '\n';
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const korlix_observation& row = rows[r];
        const std::string_view series = given_text(row.series, "observation " + std::to_string(r) + ": its series");
        if (row.time == nullptr && !std::isfinite(row.time_value)) {
            throw refusal{KORLIX_BAD_REQUEST, "observation " + std::to_string(r) + ": its time is no finite number"};
        }
        const std::string cells[8] = {
            std::string(optional_text(row.name, r, "name")),
            std::string(series),
            row.time != nullptr ? std::string(optional_text(row.time, r, "time")) : number_text(row.time_value),
            std::isnan(row.observed) ? std::string() : number_text(row.observed),
            row.reference_time != nullptr        ? std::string(optional_text(row.reference_time, r, "reference time"))
            : std::isnan(row.reference_time_value) ? std::string()
                                                   : number_text(row.reference_time_value),
            std::string(optional_text(row.reference_series, r, "reference series")),
            std::isnan(row.weight) ? std::string() : number_text(row.weight),
            std::string(optional_text(row.group, r, "group")),
        };
        bool first = true;
        for (std::size_t c = 0; c < 8; ++c) {
            if (!any[c]) continue;
            if (!first) text += ',';
            append_csv_cell(text, cells[c]);
            first = false;
        }
        text += '\n';
    }
    return text;
}

}  // namespace

const korlix_request* request_of(const korlix_request* request, bool optional) {
    if (request == nullptr && optional) return nullptr;
    if (!is_live(request, request_tag)) throw refusal{KORLIX_BAD_REQUEST, "the request is null or freed"};
    return request;
}

table_options options_for(const korlix_request& request, call_kind kind, std::string_view source) {
    for (const std::string& name : request.given) {
        if (!takes(kind, name)) throw refusal{KORLIX_BAD_REQUEST, name + " is not an option of this call"};
    }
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
        require(request, "the request's address");
        *request = nullptr;
        auto made = std::make_unique<korlix_request>();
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
        korlix::run_state run;
        run.messages = korlix::api::captured_by(messages);
        std::string text;
        if (const int status = korlix::read_text_file(run, "series file", file, text); status != KORLIX_OK) {
            return status;
        }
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
    return korlix::api::is_live(request, korlix::api::request_tag) ? request->series.series.size() : 0;
}

KORLIX_API int korlix_request_option(korlix_request* request, const char* option, const char* value) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        const std::string name(given_text(option, "the option"));
        const std::string text(value == nullptr ? std::string_view() : given_text(value, "the option's value"));
        // Checked now as the command line checks it, with the options so far.
        korlix::table_options options = into.options;
        std::vector<std::string> given = into.given;
        std::string error;
        if (!korlix::apply_option(name, text, options, given, error)) throw refusal{KORLIX_BAD_REQUEST, error};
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
        into.progress = progress == nullptr ? korlix::progress_report{}
                                            : korlix::progress_report{korlix::api::guarded_progress, &into};
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observation_file(korlix_request* request, const char* path) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        into.observation_name = given_text(path, "the observation file's path");
        into.observation_text.clear();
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
        into.observation_text.assign(text == nullptr ? "" : text, size);
        into.observation_name = named;
        into.observations = korlix_request::observation_source::text;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observations_sized(korlix_request* request, const void* rows, size_t count,
                                                 size_t row_size) {
    return call([&](auto&) {
        korlix_request& into = live_request(request);
        if (count != 0) require(rows, "the observations");
        korlix::api::check_struct_size(row_size, korlix::api::first_observation_size, sizeof(korlix_observation),
                                       "korlix_observation");
        std::vector<korlix_observation> read(count, korlix::api::no_observation());
        for (std::size_t r = 0; r < count; ++r) {
            std::memcpy(&read[r], static_cast<const unsigned char*>(rows) + r * row_size, row_size);
        }
        into.observation_text = korlix::api::observation_file_text(read);
        into.observation_name = "observations given";
        into.observations = korlix_request::observation_source::text;
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_request_observations(korlix_request* request, const korlix_observation* rows, size_t count) {
    return korlix_request_observations_sized(request, rows, count, sizeof(korlix_observation));
}

}  // extern "C"
