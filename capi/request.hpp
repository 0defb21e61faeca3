// A request of the C API: the series, options, observations and progress
// callback a call is asked for, kept as the command line would give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capi/korlix.h"
#include "table/observations/observation_file.hpp"
#include "table/run/options.hpp"
#include "table/run/progress.hpp"
#include "table/run/run_state.hpp"
#include "table/run/series_list.hpp"

struct korlix_request {
    std::uint32_t tag = 0;
    korlix::series_list series;
    // The options given, applied and checked as the command line checks
    // them when each was given, and their long names in the order given.
    korlix::table_options options;
    std::vector<std::string> given;
    korlix::progress_report progress;   // the caller's callback, guarded
    korlix_progress caller_progress = nullptr;
    void* caller_context = nullptr;
    enum class observation_source { none, file, text, columns } observations = observation_source::none;
    std::string observation_name;  // the file's path, or the name of the text in messages
    std::string observation_text;
    korlix::observation_columns observation_columns;  // rows given as structs or as columns
};

namespace korlix::api {

// The calls, and the options each takes.
enum class call_kind { read, extract, summarize, observe, steps };

// The request's options for a call of `kind` on `source` as table_options,
// checked as the command line checks them; a refusal when one does not go
// with the call.
table_options options_for(const korlix_request& request, call_kind kind, std::string_view source);

// The same for a call whose request may be null (no options).
table_options options_for(const korlix_request* request, call_kind kind, std::string_view source);

// A call's run: its messages into `messages` (the call's warnings and last
// error), its progress reported to the request's callback (none for null).
run_state call_run(const korlix_request* request, std::vector<std::string>& messages);

// The request of a call, which must be live; `optional` allows null.
const korlix_request* request_of(const korlix_request* request, bool optional = false);

}  // namespace korlix::api
