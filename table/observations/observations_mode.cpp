/*
 * Runs the program's observation mode: it reads the settings from the options, then starts the
 * scan with a sink of two callbacks, one checking the output files the options name and one
 * writing them.
 */
#include "table/observations/observations_mode.hpp"

#include "table/observations/observation_outputs.hpp"
#include "table/observations/observation_run.hpp"
#include "table/run/messages.hpp"
#include "table/run/output_guard.hpp"

namespace korlix {

namespace {

// The program's sink: the table and the files beside it, as the options
// name them.
struct named_files {
    const table_options* options = nullptr;
};

// `context` is cast back unchecked, here and in write_files: it has to be the named_files that
// run_observations put in the sink.
int check_files(void* context, const run_state& state, std::FILE* source) {
    return check_outputs(state, source, observation_outputs(*static_cast<named_files*>(context)->options));
}

int write_files(void* context, const run_state& state, const observations_found& found, without_value& without) {
    return write_observation_outputs(state, *static_cast<named_files*>(context)->options, found.settings.times, found.gathered,
                                     found.source, found.scan, without);
}

}  // namespace

int run_observations(const table_options& options, run_state& state) {
    // The sink holds only the address of `files`, which must therefore last until
    // run_observation_scan returns.
    named_files files{&options};
    observation_settings settings;
    if (const int status = read_observation_settings(state.messages, options, settings); status != table_done) {
        return status;
    }
    return run_observation_scan(state, settings, given_inputs{}, observation_sink{check_files, write_files, &files});
}

}  // namespace korlix
