// An observation run: the observations gathered with their series, the
// transient file's records taken in for them, and what they found handed to
// a sink, then what the run says of them. korlix-table's table and the
// files beside it, and the library's arrays, are its sinks.
#pragma once

#include <cstdio>

#include "table/observations/gather.hpp"
#include "table/observations/observation_table.hpp"
#include "table/observations/take_records.hpp"
#include "table/run/run_state.hpp"
#include "table/run/time_options.hpp"

namespace korlix {

// What the run found, for its sink.
struct observations_found {
    const observation_settings& settings;
    gathered_observations& gathered;
    const observation_scan& scan;
    std::FILE* source;  // the transient file, open
    bool read;          // to its end, and unchanged meanwhile
};

struct observation_sink {
    // Once the series are known, while the scan runs: checks where the
    // run will write. Null: nowhere to check.
    int (*check)(void* context, const run_state& state, std::FILE* source) = nullptr;
    // Takes what the run found, and the observations without a simulated
    // value into `without`. Returns table_done, or the status after a
    // message.
    int (*take)(void* context, const run_state& state, const observations_found& found,
                without_value& without) = nullptr;
    void* context = nullptr;
};

// Runs the observations of `settings` (or those `given`) into `sink`.
// Returns table_done; table_stopped when the progress callback stopped the
// reading (nothing taken); table_no_data for observations without a
// simulated value, or series without records under --strict; else the
// status after a message.
int run_observation_scan(run_state& state, const observation_settings& settings, const given_inputs& given,
                         const observation_sink& sink);

}  // namespace korlix
