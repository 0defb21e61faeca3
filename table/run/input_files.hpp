// The files a run reads besides the transient file: the observation file
// and the series files, noted in the run's state. One read from standard
// input is checked on standard input's own handle.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/open_files.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// Notes a file the run has read (`what` names its kind in messages:
// "observation file"); "-" is standard input.
void note_input(run_state& run, std::string_view what, std::string_view argument);

// The message for an output `name` that is one of the run's inputs, empty
// when it is none of them.
std::string input_behind(const run_state& run, const output_file& file, std::string_view name);

// The same for an open stream, named `name` in the message ("standard
// output").
std::string input_behind_stream(const run_state& run, std::FILE* stream, std::string_view name);

}  // namespace korlix
