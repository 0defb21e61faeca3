// korlix_observe: the model's values at observation times, with the fit and
// the observation data, as korlix-table --observations finds them.
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "capi/call.hpp"
#include "capi/request.hpp"
#include "table/observations/fit.hpp"
#include "table/observations/observation_outputs.hpp"
#include "table/observations/observation_rows.hpp"
#include "table/observations/observation_run.hpp"
#include "table/output/value_text.hpp"
#include "table/run/messages.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/series_list.hpp"

// Runs the observation scan for one request and keeps its outcome behind an opaque handle for C
// callers. korlix_observe passes through observe, which turns the request into options, picks a
// sink and starts the scan; the sink's callback then builds the handle from the rows, the fit and
// the observation data. Only after a successful run does observe add the warnings and the tag and
// give the handle away. Accessors that take a handle go through live, and the pointers they return
// lead into the handle's own storage, so they end with korlix_observations_free.
struct korlix_observations {
    std::uint32_t tag = 0;
    std::vector<korlix::observation_row> rows;
    // keep_rows pushes one value per row into each of the five, so they stay as long as rows and
    // an index means the same observation in all of them.
    std::vector<double> columns[5];        // time, simulated, observed, residual, weight
    std::string joined_texts[6];           // name, series, time, reference series, reference time, group: a NUL after each
    int time_axis = KORLIX_MODEL_TIME;
    bool differences = false;
    std::vector<std::string> fit_groups;
    // Row after row without gaps: the values of group g start at g * KORLIX_FIT_COLUMNS.
    std::vector<double> fit_values;        // fit_groups.size() x KORLIX_FIT_COLUMNS
    std::string observation_data;
    std::vector<std::string> warnings;
};

namespace korlix::api {

namespace {

// Plain arrays of double have no other mark for an absent value. NaN is unequal even to itself, so
// it has to be tested with isnan, not with ==.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// --missing: the value of observations without a simulated one (checked
// with the other observation options).
std::optional<double> missing_value(const std::string& text) {
    // Without the option there is no substitute, and keep_rows falls back to NaN.
    return text.empty() ? std::nullopt : read_model_time(text);
}

// The texts of a row, by column.
std::array<const std::string*, 6> texts_of(const observation_row& row) {
    // These point into the row and are not copies, so the row must outlive the array. The order is
    // also the column number that korlix_observations_text and korlix_observations_texts take, and
    // has to stay that of joined_texts.
    return {&row.name, &row.series, &row.time_text, &row.reference_series, &row.reference_time, &row.group};
}

// Spreads the rows over the columns for callers who want whole arrays, and keeps the rows too,
// because korlix_observations_text reads single texts from them.
void keep_rows(korlix_observations& result, std::vector<observation_row> rows, std::optional<double> missing) {
    for (auto& column : result.columns) column.reserve(rows.size());
    // The 16 bytes a row are only a first reservation; longer texts still fit, as the strings
    // grow.
    for (auto& column : result.joined_texts) column.reserve(16 * rows.size());
    for (const observation_row& row : rows) {
        // The row's own value comes first, then --missing, then NaN. With --missing 0, a row
        // without a simulated value gets 0 here, while its residual below is still taken from the
        // row and not worked out from that 0.
        const double simulated = row.simulated.value_or(missing.value_or(no_value));
        const double observed = row.observed.value_or(no_value);
        const double residual = row.residual.value_or(no_value);
        // Calendar times in seconds, as the header gives them.
        const double at = row.compared.on == time_point::axis::calendar ? row.compared.value / calendar_ticks_per_second
                                                                         : row.compared.value;
        // The order must match the column numbers of korlix_observations_values: 0 is the time and
        // 4 the weight.
        const double values[] = {at, simulated, observed, residual, row.weight};
        for (std::size_t c = 0; c < 5; ++c) result.columns[c].push_back(values[c]);
        const std::array<const std::string*, 6> texts = texts_of(row);
        // The inner += returns the string itself, so the NUL lands right after the text. An empty
        // text still adds its NUL, which keeps the nth text that of the nth row: "ab" and then ""
        // give four bytes, a, b, NUL, NUL.
        for (std::size_t c = 0; c < 6; ++c) (result.joined_texts[c] += *texts[c]) += '\0';
    }
    // Moved only now, since the loop above reads the rows by reference.
    result.rows = std::move(rows);
}

// Flattens the fit: for each group its name, then count, missing and the statistics in one run of
// doubles. This order is the one korlix_fit_column names, so the two must change together.
void keep_fit(korlix_observations& result, const fit_groups& fit) {
    for (const auto& [group, statistics] : fit_rows(fit)) {
        result.fit_groups.push_back(group);
        result.fit_values.push_back(static_cast<double>(statistics.count));
        result.fit_values.push_back(static_cast<double>(statistics.missing));
        for (const std::optional<double>& value : statistics.values) result.fit_values.push_back(value.value_or(no_value));
    }
}

// The library's sink: the rows, the fit and the observation data, kept.
struct kept_observations {
    // Borrowed from observe, whose options outlive the scan.
    const table_options* options = nullptr;
    // Stays null until keep_observations has come to its end.
    std::unique_ptr<korlix_observations> result;
};

// Called by the scan with the gathered observations; context is the kept_observations that observe
// set up. If the file was not read it returns the failure and leaves the result null.
int keep_observations(void* context, const run_state& state, const observations_found& found, without_value& without) {
    if (!found.read) return table_file_failed;
    auto& kept = *static_cast<kept_observations*>(context);
    const table_options& options = *kept.options;
    gathered_observations& gathered = found.gathered;
    fit_groups fit;
    observation_table table;
    // The table gets the address of fit here, and keep_fit reads it only after
    // read_observation_rows, so that order has to stay.
    start_observation_table(table, gathered.set, gathered.namer, gathered.input, options,
                            extrapolation_limit(found.settings.times, found.scan.axis), &fit);
    // The table now points to a member of its own, so it must not be copied or moved from here on.
    table.besides.observation_data = &table.observation_data;
    table.code_page_names = false;  // the observation data as UTF-8, as every text here
    std::vector<observation_row> rows;
    read_observation_rows(table, gathered, found.scan, rows);
    gathered.namer.long_names = table.namer.long_names;
    report_hidden_values(state.messages, table.values,
                         series_name(gathered.run.list, table.values.first_hidden_series));
    report_long_groups(state.messages, table.besides);
    without = std::move(table.without);
    auto result = std::make_unique<korlix_observations>();
    keep_rows(*result, std::move(rows), missing_value(options.missing));
    keep_fit(*result, fit);
    result->time_axis = found.scan.axis == time_point::axis::calendar ? KORLIX_CALENDAR_TIME : KORLIX_MODEL_TIME;
    result->differences = has_differences(table.lines.reader);
    result->observation_data = std::move(table.observation_data);
    // Handed over as the last step, so an early end leaves no half-filled result behind.
    kept.result = std::move(result);
    return table_done;
}

// With a table file named (-o, and --instructions beside it), the library
// writes them as the program does, besides keeping the rows.
int check_files(void* context, const run_state& state, std::FILE* source) {
    return check_outputs(state, source, observation_outputs(*static_cast<kept_observations*>(context)->options));
}

// Writes the files first and keeps the rows only if that worked; a failed write therefore ends the
// call without a result.
int write_and_keep(void* context, const run_state& state, const observations_found& found, without_value& without) {
    // The files as korlix-table writes them: six decimals unless --digits says otherwise.
    table_options written = *static_cast<kept_observations*>(context)->options;
    // Changed in a copy: the kept rows are made from the caller's options, which this leaves as
    // they were.
    if (!written.digits_given) written.digits = value_digits::six;
    if (const int status = write_observation_outputs(state, written, found.settings.times, found.gathered, found.source,
                                                     found.scan, without);
        status != table_done) {
        return status;
    }
    // keep_observations overwrites its last argument, so it gets one of its own, and the one from
    // writing the files goes back to the scan unchanged.
    without_value again;
    return keep_observations(context, state, found, again);
}

int observe(std::string_view source, const korlix_request& request, std::vector<std::string>& messages,
            korlix_observations** out) {
    const table_options options = options_for(request, call_kind::observe, source);
    // A target of "-" counts as no file: the rows are kept and nothing is written.
    const bool files = !options.target.empty() && options.target != "-";
    if (!options.instructions.empty() && !files) {
        throw refusal{KORLIX_BAD_REQUEST, "--instructions reads the table: name its file with --output"};
    }
    run_state state = call_run(&request, messages);
    using source_kind = korlix_request::observation_source;
    // request.observations holds one kind at a time, so at most one of the first two pointers is
    // set. An empty series list is passed as null rather than as a list of none.
    const given_inputs given{request.observations == source_kind::text ? &request.observation_text : nullptr,
                             request.observations == source_kind::columns ? &request.observation_columns : nullptr,
                             request.series.series.empty() ? nullptr : &request.series, true};
    kept_observations kept{&options, nullptr};
    // Without files there is nothing to check beforehand, hence the null callback. Both sinks
    // share the same context.
    const observation_sink sink = files ? observation_sink{check_files, write_and_keep, &kept}
                                        : observation_sink{nullptr, keep_observations, &kept};
    observation_settings settings;
    if (const int status = read_observation_settings(state.messages, options, settings); status != table_done) {
        return status;
    }
    const int status = run_observation_scan(state, settings, given, sink);
    // Past this line kept.result is dereferenced, which relies on the sink having returned
    // table_done, as it does only after setting it.
    if (status != table_done) return status;
    // Moved only after success; on the earlier returns the messages stay with the caller.
    kept.result->warnings = std::move(messages);
    // The tag starts as 0 and is set last, so that only a complete handle passes for a live one.
    kept.result->tag = observations_tag;
    *out = kept.result.release();
    return KORLIX_OK;
}

// Turns a handle that fails the tag check into null, so that accessors can answer with a neutral
// value: 0, -1 or nullptr.
const korlix_observations* live(const korlix_observations* observations) {
    return is_live(observations, observations_tag) ? observations : nullptr;
}

}  // namespace

}  // namespace korlix::api

using namespace korlix::api;

extern "C" {

KORLIX_API int korlix_observe(const char* source, const korlix_request* request, korlix_observations** observations) {
    return call([&](std::vector<std::string>& messages) {
        // Checked before anything else, because the next line writes through it. Clearing the
        // handle first means that a call failing later leaves null there and not an old pointer.
        require(observations, "the observations' address");
        *observations = nullptr;
        const std::string_view path = given_text(source, "the transient file's path");
        return observe(path, *request_of(request), messages, observations);
    });
}

KORLIX_API void korlix_observations_free(korlix_observations** observations) {
    free_handle(observations, observations_tag);
}

KORLIX_API size_t korlix_observations_count(const korlix_observations* observations) {
    return live(observations) ? observations->columns[0].size() : 0;
}

// Null also stands for a result without rows, so ask korlix_observations_count before taking null
// for a wrong column.
KORLIX_API const double* korlix_observations_values(const korlix_observations* observations, int column) {
    if (!live(observations) || column < 0 || column >= 5 || observations->columns[column].empty()) return nullptr;
    return observations->columns[column].data();
}

KORLIX_API int korlix_observations_time_axis(const korlix_observations* observations) {
    return live(observations) ? observations->time_axis : -1;
}

KORLIX_API const char* korlix_observations_text(const korlix_observations* observations, int column, size_t row) {
    if (!live(observations) || column < 0 || column >= 6 || row >= observations->rows.size()) return nullptr;
    return texts_of(observations->rows[row])[static_cast<std::size_t>(column)]->c_str();
}

// The size counts the NUL after each text. It is set to 0 before the checks, so a refused call
// never leaves it unset.
KORLIX_API const char* korlix_observations_texts(const korlix_observations* observations, int column, size_t* size) {
    if (size != nullptr) *size = 0;
    if (!live(observations) || column < 0 || column >= 6) return nullptr;
    if (size != nullptr) *size = observations->joined_texts[column].size();
    return observations->joined_texts[column].data();
}

KORLIX_API int korlix_observations_differences(const korlix_observations* observations) {
    return live(observations) && observations->differences ? 1 : 0;
}

KORLIX_API size_t korlix_observations_fit_count(const korlix_observations* observations) {
    return live(observations) ? observations->fit_groups.size() : 0;
}

KORLIX_API const char* korlix_observations_fit_group(const korlix_observations* observations, size_t row) {
    return live(observations) && row < observations->fit_groups.size() ? observations->fit_groups[row].c_str() : nullptr;
}

// The statistic in column s of group g is at g * KORLIX_FIT_COLUMNS + s, and is NaN where the fit
// has none.
KORLIX_API const double* korlix_observations_fit_values(const korlix_observations* observations) {
    return live(observations) && !observations->fit_values.empty() ? observations->fit_values.data() : nullptr;
}

KORLIX_API const char* korlix_fit_column(size_t column) {
    // Stops the build if a statistic is added without raising KORLIX_FIT_COLUMNS, which callers
    // use as the row width.
    static_assert(KORLIX_FIT_COLUMNS == 2 + korlix::fit_statistic_names.size());
    if (column >= KORLIX_FIT_COLUMNS) return nullptr;
    // The two counts come before the statistics, so column 2 is the first entry of
    // fit_statistic_names.
    if (column < 2) return column == 0 ? "count" : "missing";
    return korlix::fit_statistic_names[column - 2].data();  // literals: each ends with a NUL
}

KORLIX_API const char* korlix_observations_data(const korlix_observations* observations) {
    return live(observations) ? observations->observation_data.c_str() : nullptr;
}

// This and the next three functions forward to their korlix_observations_ counterparts, which make
// the handle check.
KORLIX_API size_t korlix_fit_rows(const korlix_observations* observations) {
    return korlix_observations_fit_count(observations);
}

KORLIX_API const char* korlix_fit_group(const korlix_observations* observations, size_t row) {
    return korlix_observations_fit_group(observations, row);
}

KORLIX_API const double* korlix_fit_values(const korlix_observations* observations) {
    return korlix_observations_fit_values(observations);
}

KORLIX_API const char* korlix_observation_data(const korlix_observations* observations) {
    return korlix_observations_data(observations);
}

KORLIX_API size_t korlix_observations_warning_count(const korlix_observations* observations) {
    return live(observations) ? observations->warnings.size() : 0;
}

KORLIX_API const char* korlix_observations_warning(const korlix_observations* observations, size_t index) {
    return live(observations) ? warning_at(observations->warnings, index) : nullptr;
}

}  // extern "C"
