// One run of korlix-table, from the command line to the closed files.
#pragma once

#include <span>
#include <string>

namespace korlix {

enum table_exit : int { table_done = 0, table_file_failed = 1, table_usage = 2 };

// `arguments` are those after the program's name. Returns the exit status.
int run_table(std::span<const std::string> arguments);

}  // namespace korlix
