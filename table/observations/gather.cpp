#include "table/observations/gather.hpp"

#include <cmath>
#include <span>
#include <utility>

#include "table/run/messages.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

// The observation file's text needs no room after it.
std::size_t no_room(std::size_t) { return 0; }

}  // namespace

int check_observation_options(const message_sink& messages, const table_options& options, time_settings& times) {
    if (const int status = read_time_settings(messages, options, times); status != table_done) return status;
    if (options.format == table_format::workbook && !options.instructions.empty()) {
        return usage_error(messages, "an instruction file reads a CSV table: --instructions takes no workbook");
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_workbooks_built(messages); status != table_done) return status;
    }
    if (!options.missing.empty()) {
        if (std::string problem = time_value_problem("--missing", options.missing); !problem.empty()) {
            return usage_error(messages, problem);
        }
        if (options.allow_missing) {
            return usage_error(messages, "--missing fills what --allow-missing leaves empty: give one");
        }
    }
    if (options.allow_missing && !options.instructions.empty()) {
        return usage_error(messages,
                           "an instruction file needs every simulated value: --allow-missing takes no --instructions "
                           "(--missing VALUE fills them)");
    }
    return table_done;
}

int gather(run_state& state, const table_options& options, const time_settings& times, gathered_observations& gathered,
           transient_scan& scan, const given_inputs& given) {
    series_list series;
    if (given.series != nullptr) {
        series = *given.series;
        if (std::string error; !names_are_unique(series, error)) return usage_error(state.messages, error);
    } else if (!options.series.empty()) {
        if (const int status = collect_series(state, options.series, series); status != table_done) return status;
    }
    if (!series.every_number.empty()) {
        return usage_error(state.messages,
                           "TYPE:* goes with tables: an observation run's series are those its observations name");
    }
    if (const int status = read_observation_text(state, options, no_room, gathered.file, gathered.site_samples,
                                                given.observation_text);
        status != table_done) {
        return status;
    }
    gathered.text = text_of(gathered.file);
    std::vector<request_scratch> scratch;
    gathered.set.utf8_names = given.utf8_names;
    if (const int status = read_observations(state.messages, gathered.text, gathered.site_samples, options.observations,
                                             times.start, series, gathered.set, scratch);
        status != table_done) {
        return status;
    }
    if (series.series.empty()) {
        return usage_error(state.messages, "no series: the observation file holds no observations");
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_observation_workbook(state.messages, gathered.set.count); status != table_done) {
            return status;
        }
    }
    start_naming(gathered.namer, series, gathered.set);
    if (const int status = prepare_series(state.messages, std::move(series), gathered.run, !given.utf8_names);
        status != table_done) {
        return status;
    }
    if (const int status = open_transient(state, options.source, scan.source); status != table_done) return status;
    scan_split_settings settings;
    settings.fortran_whole = options.fortran_exponents;
    begin_scan(scan.started, scan.source.file, options.source, scan_wanted(gathered.run), settings, nullptr,
               state.progress);
    order_observations(gathered.set, series_count(gathered.run), times.start, scratch);
    return table_done;
}

}  // namespace korlix
