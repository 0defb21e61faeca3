// What an observation run says once its outputs are written: names too
// long for classic PEST, series without records, and observations without
// the value an instruction file needs.
#pragma once

#include "table/observations/gather.hpp"
#include "table/observations/observation_table.hpp"
#include "table/observations/take_records.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

// Returns the run's exit status.
int report_observation_run(const message_sink& messages, const observation_settings& settings,
                           const gathered_observations& gathered, const observation_scan& scan,
                           const scan_outcome& outcome, const without_value& without);

}  // namespace korlix
