// One run of korlix, from the command line to the closed CSV file.
#pragma once

#include <span>
#include <string>

namespace korlix {

enum exit_status : int { exit_done = 0, exit_file_failed = 1, exit_usage = 2 };

// `arguments` are those after the program's name: source, type, no, target.
// Returns the process's exit status.
int run(std::span<const std::string> arguments);

}  // namespace korlix
