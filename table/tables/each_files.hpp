// --each: one file per series, each byte for byte what korlix writes for it.
// Any number of files: records gather in memory per file and go out in
// large writes; a run of many files keeps none of them open between writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "extract/scan_transient.hpp"
#include "platform/open_files.hpp"
#include "table/run/run_state.hpp"
#include "table/output/value_text.hpp"
#include "table/run/series_list.hpp"

namespace korlix {

// A value put into a file name must name no folder, no stream and no
// device: false for "", "." and "..", for / \ : * ? " < > | and control
// characters, and for the names Windows keeps for devices (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, with any extension), on every platform alike.
bool fits_a_file_name(std::string_view value);

// The files' names: the pattern with {type}, {no} and {name} replaced.
// Returns table_done, or table_usage after a message.
int name_each_files(const message_sink& messages, std::string_view pattern, const series_list& series,
                    std::vector<std::string>& names);

struct each_files {
    std::vector<std::string> names;             // as the user wrote them
    std::vector<std::filesystem::path> paths;
    std::vector<output_file> open;              // when kept open: all of them
    bool kept_open = false;
    std::vector<std::string> pending;           // records not yet written, by file
    std::size_t flush_at = 0;                   // bytes gathered before a file is written
    std::uint32_t failed = UINT32_MAX;          // the first file that failed
    std::string failure;                        // and why
    value_writer written;                       // counts values other than zero written as 0.000000
    message_sink messages;                      // the run's, set when they are opened
};

// Opens every file, checks that none is the transient file and that no two
// are one file (on the open files, whatever their names), creates missing
// folders and files, and only then empties them. Returns table_done, or the
// exit status after a message; on failure the files and folders this run
// created are removed again.
int open_each_files(const run_state& state, std::FILE* source, each_files& files);

bool take_each_record(void* files, const scan_record& record);

// Writes what is gathered and closes every file. False, after a message,
// when a write failed.
bool finish_each_files(each_files& files);

}  // namespace korlix
