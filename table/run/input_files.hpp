// The files a run reads besides the transient file: the observation file
// and the series files. Each is held open from when it is read until the
// run ends, so that every output can be checked against it on the open
// files, whatever names lead to them: no input is ever overwritten. One
// read from standard input is checked on standard input's own handle.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/open_files.hpp"

namespace korlix {

// Notes a file the run has read (`what` names its kind in messages:
// "observation file"); "-" is standard input.
void note_input(std::string_view what, std::string_view argument);

// Forgets the inputs noted, closing them: a run starts with none.
void forget_inputs();

// The message for an output `name` that is one of the run's inputs, empty
// when it is none of them.
std::string input_behind(const output_file& file, std::string_view name);

// The same for an open stream, named `name` in the message ("standard
// output").
std::string input_behind_stream(std::FILE* stream, std::string_view name);

}  // namespace korlix
