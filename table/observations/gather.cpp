/*
 * Gathers the observations of a run and leaves the scan of its transient file running. Control
 * goes one way: the series list is settled, the rows are read against it, the series are prepared,
 * the transient file is opened, the scan begins and the requests are ordered. Each step that can
 * fail returns its status at once, so nothing after it runs. The results stay in the caller's
 * `gathered` and `scan`, which the later stages share.
 */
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

int gather(run_state& state, const observation_settings& settings, gathered_observations& gathered,
           transient_scan& scan, const given_inputs& given) {
    series_list series;
    if (given.series != nullptr) {
        series = *given.series;
        if (std::string error; !names_are_unique(series, error)) return usage_error(state.messages, error);
    } else if (!settings.series.empty()) {
        if (const int status = collect_series(state, settings.series, series); status != table_done) return status;
    }
    if (!series.every_number.empty()) {
        return usage_error(state.messages,
                           "TYPE:* goes with tables: an observation run's series are those its observations name");
    }
    if (given.columns != nullptr) {
        // Only the pointer is kept, so the caller's columns must outlive `gathered.input`.
        gathered.input.columns = given.columns;
    } else {
        if (const int status =
                read_observation_text(state, settings.observations, no_room, gathered.file, given.observation_text);
            status != table_done) {
            return status;
        }
        // The input's text is a view of `gathered.file`, which must keep its text while rows are
        // read.
        gathered.input.text = text_of(gathered.file);
        gathered.input.site_samples = settings.site_samples;
    }
    std::vector<request_scratch> scratch;
    gathered.set.utf8_names = given.utf8_names;
    if (const int status = read_observations(state.messages, gathered.input, settings.observations,
                                             settings.times.start, series, gathered.set, scratch);
        status != table_done) {
        return status;
    }
    if (series.series.empty()) {
        return usage_error(state.messages, "no series: the observation file holds no observations");
    }
    if (settings.workbook) {
        if (const int status = check_observation_workbook(state.messages, gathered.set.count); status != table_done) {
            return status;
        }
    }
    // The namer reads `series`, so it starts before the next call moves the list away.
    start_naming(gathered.namer, series, gathered.set);
    if (const int status = prepare_series(state.messages, std::move(series), gathered.run, !given.utf8_names);
        status != table_done) {
        return status;
    }
    if (const int status = open_transient(state, settings.source, scan.source); status != table_done) return status;
    scan_split_settings split;
    split.fortran_whole = settings.fortran_whole;
    split.threads = settings.threads;
    // What the scan looks for comes from the prepared run, so prepare_series has to succeed first.
    begin_scan(scan.started, scan.source.file, settings.source, scan_wanted(gathered.run), split, nullptr,
               state.progress);
    order_observations(gathered.set, series_count(gathered.run), settings.times.start, scratch);
    return table_done;
}

}  // namespace korlix
