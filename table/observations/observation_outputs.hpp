// An observation run's outputs, once the scan has filled the requests: the
// table (or its workbook) and beside it the instruction file, the fit and
// the observation data.
#pragma once

#include <cstdio>
#include <vector>

#include "table/observations/gather.hpp"
#include "table/observations/observation_table.hpp"
#include "table/observations/take_records.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// The run's outputs, for the guard: the table, and those given besides it.
std::vector<named_output> observation_outputs(const table_options& options);

// Writes every output. Returns table_done, or the exit status after a
// message; `without` takes the observations without a simulated value.
int write_observation_outputs(const run_state& state, const table_options& options, const time_settings& times,
                              gathered_observations& gathered, std::FILE* source, const observation_scan& scan,
                              without_value& without);

}  // namespace korlix
