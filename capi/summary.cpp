// korlix_summarize: what a file holds, as korlix-table --list reads it.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "capi/call.hpp"
#include "capi/request.hpp"
#include "table/list/list_mode.hpp"
#include "table/scan/source_summary.hpp"
#include "table/run/files.hpp"
#include "table/scan/series_report.hpp"

// Scans one transient file into a handle and serves its findings to C callers. summarize fills the
// handle and sets its tag last, then passes ownership to the caller. The accessors check that tag
// through live and return pointers into the handle's own strings, which therefore last only until
// korlix_summary_free. Reports are built from the stored summary on first request, each under its
// own once_flag, so they are mutable behind a const handle.
struct korlix_summary {
    std::uint32_t tag = 0;
    korlix::file_summary summary;
    // Both run parallel to summary.types, so one index serves all three.
    std::vector<std::string> type_texts;   // each type's, and its first line's, as UTF-8
    std::vector<std::string> first_lines;
    // The reports (text, CSV, JSON), each made when first asked for.
    std::string source_name;
    korlix::value_digits digits = korlix::value_digits::six;
    mutable std::once_flag made[3];
    mutable std::string reports[3];
    bool transient = true;
    std::vector<std::string> warnings;
};

namespace korlix::api {

namespace {

// Until release at the end, the unique_ptr owns the handle, so each early return or exception
// frees it and leaves *out as the caller set it.
int summarize(std::string_view source, const korlix_request* request, std::vector<std::string>& messages,
              korlix_summary** out) {
    const table_options options = options_for(request, call_kind::summarize, source);
    run_state state = call_run(request, messages);
    transient_file transient;
    if (const int status = open_transient(state, options.source, transient); status != table_done) return status;
    auto result = std::make_unique<korlix_summary>();
    bool stopped = false;
    // Must be set before the scan, which is handed this same summary.
    result->summary.fortran.read_whole = options.fortran_exponents;
    const bool read = summarize_open_source(state, options.source, transient.file, result->summary, options.threads, &stopped);
    // Tested before `read`, so that a stopped scan returns KORLIX_STOPPED and not a file failure.
    if (stopped) return KORLIX_STOPPED;
    if (!read) return table_file_failed;
    report_fortran_values(state.messages, result->summary.fortran);
    result->source_name = options.source == "-" ? "standard input" : options.source;
    result->digits = options.digits;
    if (report_not_transient(state.messages, result->summary, options.source, options.strict) != table_done) {
        return KORLIX_NO_DATA;
    }
    // A file that is not transient can still yield a handle: its type count is then 0, while its
    // report and warnings stay available.
    result->transient = not_transient_because(result->summary).empty();
    for (const type_summary& type : result->summary.types) {
        result->type_texts.push_back(readable(type.key));
        result->first_lines.push_back(readable(type.first_line));
    }
    // Has to follow the reporting calls above, since the move takes the collected messages out of
    // the vector.
    result->warnings = std::move(messages);
    result->tag = summary_tag;
    *out = result.release();
    return KORLIX_OK;
}

const korlix_summary* live(const korlix_summary* summary) { return is_live(summary, summary_tag) ? summary : nullptr; }

}  // namespace

}  // namespace korlix::api

using namespace korlix::api;

extern "C" {

KORLIX_API int korlix_summarize(const char* source, const korlix_request* request, korlix_summary** summary) {
    return call([&](std::vector<std::string>& messages) {
        require(summary, "the summary's address");
        *summary = nullptr;
        const std::string_view path = given_text(source, "the transient file's path");
        return summarize(path, request_of(request, true), messages, summary);
    });
}

KORLIX_API void korlix_summary_free(korlix_summary** summary) { free_handle(summary, summary_tag); }

KORLIX_API const char* korlix_summary_report(const korlix_summary* summary, int format) {
    if (!live(summary) || format < KORLIX_REPORT_TEXT || format > KORLIX_REPORT_JSON) return nullptr;
    // `format` indexes this array as well as made and reports, so the order here must match the
    // KORLIX_REPORT_ values, which run from 0 to 2.
    constexpr korlix::list_format formats[] = {korlix::list_format::text, korlix::list_format::csv,
                                               korlix::list_format::json};
    try {
        // Threads asking for the same format at once wait for one to build it; different formats
        // do not block each other.
        std::call_once(summary->made[format], [&] {
            summary->reports[format] = korlix::list_report(summary->summary, summary->source_name, formats[format],
                                                           summary->digits);
        });
    } catch (...) {
        return nullptr;  // out of memory: the flag is left unset, and the next call tries again
    }
    return summary->reports[format].c_str();
}

KORLIX_API size_t korlix_summary_type_count(const korlix_summary* summary) {
    return live(summary) && summary->transient ? summary->summary.types.size() : 0;
}

KORLIX_API int korlix_summary_type_sized(const korlix_summary* summary, size_t index, void* type, size_t type_size) {
    return call([&](auto&) {
        require(type, "the type summary's address");
        check_struct_size(type_size, first_type_summary_size, sizeof(korlix_type_summary), "korlix_type_summary");
        // This also covers a dead handle and a file that is not transient: the count is 0 for
        // both, so every index is refused before summary is dereferenced.
        if (index >= korlix_summary_type_count(summary)) {
            throw refusal{KORLIX_BAD_REQUEST, "no data type of index " + std::to_string(index)};
        }
        const korlix::type_summary& one = summary->summary.types[index];
        // Without numbers there is no lowest or highest to ask for, so both fields become 0; count
        // tells that apart from a real number 0. Missing values become NaN instead, as 0 could be
        // a reading.
        const bool any = one.numbers.count != 0;
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        const korlix_type_summary filled{summary->type_texts[index].c_str(),
                                    summary->first_lines[index].c_str(),
                                    korlix::type_is_nameable(one.key) ? 1 : 0,
                                    one.blocks,
                                    one.data_lines,
                                    one.numbers.count,
                                    any ? korlix::lowest_number(one.numbers) : 0,
                                    any ? korlix::highest_number(one.numbers) : 0,
                                    korlix::numbers_are_gapless(one) ? 1 : 0,
                                    one.repeats,
                                    one.lowest_value.value_or(none),
                                    one.highest_value.value_or(none),
                                    one.no_value};
        // Copies only as many bytes as the caller's struct has, so a program built with a shorter
        // korlix_type_summary gets the leading fields and nothing is written past its end. New
        // fields therefore belong at the end.
        std::memcpy(type, &filled, type_size);
        return KORLIX_OK;
    });
}

KORLIX_API int korlix_summary_type(const korlix_summary* summary, size_t index, korlix_type_summary* type) {
    return korlix_summary_type_sized(summary, index, type, sizeof(korlix_type_summary));
}

KORLIX_API size_t korlix_summary_warning_count(const korlix_summary* summary) {
    return live(summary) ? summary->warnings.size() : 0;
}

KORLIX_API const char* korlix_summary_warning(const korlix_summary* summary, size_t index) {
    return live(summary) ? warning_at(summary->warnings, index) : nullptr;
}

}  // extern "C"
