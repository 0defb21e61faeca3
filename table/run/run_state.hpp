// What one run of korlix-table holds besides its options: the standard
// streams the process was started without, the files the run has read, and
// who hears of its progress and of what it says.
// Each input is held open from when it is read until the run ends, so that
// every output can be held to it on the open files: no input is ever
// overwritten. Nothing of it is process-wide: two runs in one process (on
// two threads, or a library's caller) never see each other's files.
#pragma once

#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "table/run/messages.hpp"
#include "table/run/progress.hpp"

namespace korlix {

// A file the run has read: `what` names its kind in messages ("observation
// file"); "-" is standard input, which `file` does not hold.
struct input_file {
    std::string what;
    std::string argument;
    owned_file file;
};

struct run_state {
    closed_streams started_without;
    std::vector<input_file> inputs;
    progress_report progress;  // who hears of the reading besides the progress line (a library's caller)
    message_sink messages;     // where what the run says goes
};

}  // namespace korlix
