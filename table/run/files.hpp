// Opening and closing the files of a korlix-table run: the transient file
// (or standard input), and a table's output (a file, or standard output),
// which is never the transient file and is emptied only once that is known.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "extract/scan_transient.hpp"
#include "platform/console.hpp"
#include "table/run/progress.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// The transient file of a run, closed when it goes (standard input stays
// open).
struct transient_file {
    std::FILE* file = nullptr;
    transient_file() = default;
    transient_file(const transient_file&) = delete;
    transient_file& operator=(const transient_file&) = delete;
    ~transient_file();
};

// Opens SOURCE ("-": standard input). Returns table_done, or the exit status
// after a message.
int open_transient(const run_state& run, const std::string& argument, transient_file& source);

// False, after a message, when reading the transient file failed midway
// (`failure` says why, as the reading found it), or when it was cut short
// or written anew while it was read in two parts. True otherwise, after a
// warning when its last line has no line end (the file may still be
// written) or its lines end in a CR alone.
bool transient_was_read(const message_sink& messages, std::FILE* source, const std::string& argument,
                        std::string_view failure, bool changed_meanwhile = false);

// A table's output: a file, or standard output. close_table_output closes
// it and says whether every write went through; one still open when it
// goes (a run that failed before) is closed without a word.
struct table_file {
    std::FILE* out = nullptr;
    std::string target;  // as given; empty or "-" for standard output
    message_sink messages;  // the run's: closing it says what failed
    table_file() = default;
    table_file(const table_file&) = delete;
    table_file& operator=(const table_file&) = delete;
    ~table_file();
};

// Opens TARGET for a table, or standard output when it is empty or "-";
// never the transient file. The run's outputs have passed check_outputs
// before. Returns table_done, or the exit status after a message.
int open_table_output(const run_state& run, std::FILE* source, const std::string& target, table_file& out);

// Flushes and closes the table; false, after a message, when writing failed.
bool close_table_output(table_file& out);

// Reading the transient file with a progress line while it lasts, or with
// `report` hearing of it (a read after the report said stop finds the
// file's end; `progress.stopped` tells).
struct source_reading {
    std::FILE* file = nullptr;
    progress_line progress;
    std::string failure;  // why reading stopped early, as the system said it; empty while it has not
};
byte_source start_source_reading(source_reading& reading, std::FILE* source, progress_report report = {});
void end_source_reading(source_reading& reading);

}  // namespace korlix
