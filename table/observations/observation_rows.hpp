// The observations as rows of values instead of the CSV table's text, in
// the file's order: for a workbook, and for a library's caller. Each is
// added to the fit and the observation data where the table asks for them,
// with its simulated value as the table's digits show it (every digit in
// a workbook, which holds numbers).
#pragma once

#include <vector>

#include "table/observations/gather.hpp"
#include "table/observations/observation_table.hpp"
#include "table/observations/take_records.hpp"
#include "table/output/observation_row.hpp"

namespace korlix {

// Reads every observation of `table` (started for `gathered`'s set) into
// `rows`.
void read_observation_rows(observation_table& table, const gathered_observations& gathered, const observation_scan& scan,
                           std::vector<observation_row>& rows);

}  // namespace korlix
