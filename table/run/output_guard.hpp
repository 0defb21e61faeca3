// The one guard every output of a run passes before anything is created or
// emptied: no output is the transient file or a file the run reads (also
// one read from standard input), and no two outputs are one file, by any
// spelling or link, existing or not yet. A device (/dev/null, NUL, a
// terminal) may take any number of outputs.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "table/run/run_state.hpp"

namespace korlix {

// An output of the run: the option that names it ("-o", "--fit", "--each")
// and its name as given; empty or "-" is standard output.
struct named_output {
    std::string_view option;
    std::string_view name;
};

// Checks `outputs` against `source` (the open transient file, or null),
// the run's inputs and each other, creating and changing nothing. Returns
// table_done, or the exit status after a message that names both.
int check_outputs(const run_state& run, std::FILE* source, std::span<const named_output> outputs);

}  // namespace korlix
