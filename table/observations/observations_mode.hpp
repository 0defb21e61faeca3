// korlix-table --observations: the model's values at observation times,
// beside the measured ones, in the same single pass; with --instructions,
// the instruction file a calibration program reads them with.
#pragma once

#include "table/run/options.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// Returns the exit status.
int run_observations(const table_options& options, run_state& state);

}  // namespace korlix
