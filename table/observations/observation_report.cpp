/*
 * Turns what the run found into messages and an exit status. Long names only bring a message;
 * series without records and observations without a value can also decide the status. It needs the
 * counts the outputs leave behind, so it runs after the sink has taken every observation.
 */
#include "table/observations/observation_report.hpp"

#include "table/run/messages.hpp"
#include "table/scan/series_report.hpp"

namespace korlix {

int report_observation_run(const message_sink& messages, const observation_settings& settings,
                           const gathered_observations& gathered, const observation_scan& scan,
                           const scan_outcome& outcome, const without_value& without) {
    const prepared_series& run = gathered.run;
    // The set counts the long names that were given and the namer those it made, so no name is
    // counted twice.
    const std::size_t long_names = gathered.set.long_names + gathered.namer.long_names;
    if (settings.every_value && long_names != 0) {
        say(messages, counted(long_names, "observation name is", "observation names are") +
                          " longer than 20 characters, which classic PEST does not take (PEST++ does)");
    }
    window_kept kept;
    // Without a window `kept` stays empty; with one it holds a flag for each series of the run, 1
    // where the scan kept something.
    if (scan.from || scan.to) {
        kept = window_kept{std::vector<char>(series_count(run), 0), settings.from, settings.to};
        for (std::size_t s = 0; s < series_count(run); ++s) kept.series[s] = scan.series[s].kept ? 1 : 0;
    }
    // The status is held back, not returned at once, so that the observations without a value are
    // reported too; their `table_no_data` then takes its place.
    const int found = report_series_without_records(messages, run, outcome, settings.source, settings.strict, kept);
    // With a `--missing` text there is no empty cell to report.
    if (without.count != 0 && settings.missing.empty()) {
        // A calibration program must never read an empty cell as a value:
        // such a run fails unless told what to do with them.
        const bool one = without.count == 1;
        // Tested before `allow_missing`, so `--allow-missing` does not let such a run pass.
        if (settings.every_value) {
            say(messages, counted(without.count, "observation has", "observations have") +
                              " no simulated value, which the instruction file needs (--missing VALUE writes one in " +
                              (one ? "its" : "their") + " place): " + listed(without));
            return table_no_data;
        }
        const std::string what = counted(without.count, "observation has", "observations have") +
                                 " no simulated value (outside the records, or beyond --extrapolate): " +
                                 listed(without);
        if (!settings.allow_missing) {
            say(messages, what + "; --missing VALUE writes a value in " + (one ? "its" : "their") +
                              " place, --allow-missing leaves " + (one ? "it" : "them") + " empty");
            return table_no_data;
        }
        say(messages, what + "; " + (one ? "its cell is" : "their cells are") + " left empty");
    }
    // Observations allowed to stay empty do not change the status.
    return found;
}

}  // namespace korlix
