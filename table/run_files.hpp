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
#include "table/progress.hpp"

namespace korlix {

// The standard streams the process was started without.
closed_streams& started_without();

// Opens SOURCE ("-": standard input). Returns table_done, or the exit status
// after a message.
int open_transient(const std::string& argument, std::FILE*& source);

// False, after a message, when reading the transient file failed midway.
bool transient_was_read(std::FILE* source, const std::string& argument);

// Closes the transient file (standard input stays).
void close_transient(std::FILE* source);

// Opens TARGET for a table, or standard output when it is empty or "-".
// Returns table_done, or the exit status after a message.
int open_table_output(std::FILE* source, const std::string& target, std::FILE*& out);

// Flushes and closes the table; false, after a message, when writing failed.
bool close_table_output(std::FILE* out, const std::string& target);

// Reading the transient file with a progress line while it lasts.
struct source_reading {
    std::FILE* file = nullptr;
    progress_line progress;
};
byte_source start_source_reading(source_reading& reading, std::FILE* source);
void end_source_reading(source_reading& reading);

}  // namespace korlix
