// korlix-table's tables: the series of the command line and series files as
// a wide table, a long list, or one korlix file per series (--each).
#pragma once

#include "table/run/options.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// Returns the exit status.
int run_tables(const table_options& options, run_state& state);

}  // namespace korlix
