// korlix-table's messages: one line on standard error each, beginning with
// the program's name, and the exit status that goes with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korlix {

// A run's status. The library's calls return it as it is; the program
// exits with 1 for a run that was stopped or found values missing.
enum table_exit : int {
    table_done = 0,
    table_file_failed = 1,
    table_usage = 2,
    table_stopped = 3,  // by the progress callback
    table_no_data = 5,  // a series without records under --strict, an observation without a simulated value
};

// The program's exit status for a run's.
int exit_status(int status);

// Where a run's messages go: lines "korlix-table: TEXT" on standard error,
// or, for a library's call, `captured`: its caller reads them as the call's
// warnings and its last error, and hints and the usage text go nowhere.
// A run carries its sink (run_state's); nothing of it is process-wide.
struct message_sink {
    std::vector<std::string>* captured = nullptr;
};

// "korlix-table: TEXT" on standard error, or TEXT into the capture.
void say(const message_sink& to, std::string_view text);

// A line of its own on standard error (a hint for the command line); none
// while the messages are captured.
void write_text_line(const message_sink& to, std::string_view text);

// A wrong command line: the message and the short usage; returns table_usage.
int usage_error(const message_sink& to, std::string_view text);

// A file that cannot be opened, read or written: the message; returns
// table_file_failed.
int file_error(const message_sink& to, std::string_view text);

// A write refused because it would overwrite an input or another output:
// the message, and table_file_failed; no system call failed, so no error
// number of an earlier one goes with it (the library's korlix_last_errno).
int refused_write(const message_sink& to, std::string_view text);

// "<path>", as messages name files.
std::string in_brackets(std::string_view path);

// "\"text\"", as messages quote what the user gave.
std::string in_quotes(std::string_view text);

// "1 record", "3 records": a count with the word for it.
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace korlix
