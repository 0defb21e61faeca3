// Series "TYPE:*": every number the transient file holds of a type. They
// are known only once the file is read, so such a run reads it twice: a
// first pass (--list's) for the numbers of each type, then the run itself
// from the file's start. Standard input and pipes cannot be read twice.
#pragma once

#include <cstdio>
#include <string>

#include "table/run/run_state.hpp"
#include "table/run/series_list.hpp"

namespace korlix {

// Resolves the "TYPE:*" of `list` (nothing when it has none) by a first
// pass on `threads` threads (0: as many as pay), the file then again at its
// start. A type the file has no block of gives no series, and
// a warning. Returns table_done, table_stopped when the progress callback
// stopped the first pass, or the status after a message.
int resolve_every_number(const run_state& state, const std::string& argument, std::FILE* source, unsigned threads,
                         series_list& list);

}  // namespace korlix
