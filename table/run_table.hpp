// One run of korlix-table, from the command line to the closed files.
#pragma once

#include <span>
#include <string>

namespace korlix {

// `arguments` are those after the program's name. Returns the exit status.
int run_table(std::span<const std::string> arguments);

}  // namespace korlix
