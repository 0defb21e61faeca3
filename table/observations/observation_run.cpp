/*
 * Leads an observation run through its steps: gather the observations, let the sink check its
 * targets, take in the records, hand the results to the sink, then report. Each step's failure
 * ends the run with that status.
 */
#include "table/observations/observation_run.hpp"

#include "table/observations/observation_report.hpp"
#include "table/run/messages.hpp"

namespace korlix {

int run_observation_scan(run_state& state, const observation_settings& settings, const given_inputs& given,
                         const observation_sink& sink) {
    // The scan begins once the series are known: its second part is read
    // while the requests are ordered and the outputs checked.
    gathered_observations gathered;
    transient_scan scan;
    if (const int status = gather(state, settings, gathered, scan, given); status != table_done) return status;
    std::FILE* const source = scan.source.file;
    if (sink.check != nullptr) {
        if (const int status = sink.check(sink.context, state, source); status != table_done) return status;
    }
    observation_scan scanned;
    scan_outcome outcome;
    bool read = false;
    if (const int status = take_records(state.messages, settings, gathered.run, gathered.set, source,
                                        scan.started, scanned, outcome, read);
        status != table_done) {
        return status;
    }
    // A stopped reading leaves before the sink is called, so no output is written from part of the
    // records.
    if (outcome.stopped) return table_stopped;
    without_value without;
    // Holds references to this function's locals, so a sink must not keep it after `take` returns.
    const observations_found found{settings, gathered, scanned, source, read};
    const int taken = sink.take(sink.context, state, found, without);
    if (taken != table_done) return taken;
    // Tested after the sink, which learns of it from `found.read`.
    if (!read) return table_file_failed;
    return report_observation_run(state.messages, settings, gathered, scanned, outcome, without);
}

}  // namespace korlix
