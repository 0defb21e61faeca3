// One run of korlix, from the command line to the closed CSV file: its
// program_main (platform/program_entry.hpp) takes source, type, no and
// target, and returns one of these.
#pragma once

namespace korlix {

enum exit_status : int { exit_done = 0, exit_file_failed = 1, exit_usage = 2 };

}  // namespace korlix
