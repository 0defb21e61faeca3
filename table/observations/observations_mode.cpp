#include "table/observations/observations_mode.hpp"

#include "table/observations/gather.hpp"
#include "table/observations/observation_outputs.hpp"
#include "table/observations/observation_report.hpp"
#include "table/observations/take_records.hpp"
#include "table/run/messages.hpp"
#include "table/run/output_guard.hpp"

namespace korlix {

int run_observations(const table_options& options, run_state& state) {
    time_settings times;
    if (const int status = check_observation_options(options, times); status != table_done) return status;
    // The scan begins once the series are known: its second part is read
    // while the requests are ordered and the outputs checked.
    gathered_observations gathered;
    transient_scan scan;
    if (const int status = gather(state, options, times, gathered, scan); status != table_done) return status;
    std::FILE* const source = scan.source.file;
    if (const int status = check_outputs(state, source, observation_outputs(options)); status != table_done) {
        return status;
    }
    observation_scan scanned;
    scan_outcome outcome;
    bool read = false;
    if (const int status = take_records(options, times, gathered.run, gathered.set, source, scan.started, scanned,
                                        outcome, read);
        status != table_done) {
        return status;
    }
    without_value without;
    if (const int status = write_observation_outputs(state, options, times, gathered, source, scanned, without);
        status != table_done) {
        return status;
    }
    if (!read) return table_file_failed;
    return report_observation_run(options, gathered, scanned, outcome, without);
}

}  // namespace korlix
