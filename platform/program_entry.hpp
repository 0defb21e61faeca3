// The process entry both programs share (program_entry.cpp): it takes the
// arguments after the program's name, as UTF-8 on Windows, where they come
// as wide strings so that every file name arrives whole, and as the bytes
// given elsewhere, and hands them to the program's own program_main.
#pragma once

#include <span>
#include <string>

namespace korlix {

// Defined by each program: one run, from the command line to the closed
// files. Returns the process's exit status.
int program_main(std::span<const std::string> arguments);

}  // namespace korlix
