// A workbook as an output file. The workbook library writes to a file of its
// own in the temporary folder (it opens files by name, with the C library's
// narrow names); the target is opened, checked against the transient file
// and emptied as every output is, and takes the finished workbook's bytes.
#pragma once

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/open_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

struct workbook_target {
    std::string target;  // as the user named it
    std::filesystem::path path;
    output_file file;
    std::string temporary;  // the library's file
    std::string temporary_folder;  // for the library's own temporary files
    lxw_workbook* workbook = nullptr;
    message_sink messages;  // where finishing it says what failed
};

// Opens TARGET (never the transient file) and starts a workbook in
// constant-memory mode. Returns table_done, or the exit status after a
// message.
int open_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                  workbook_target& workbook);

// Closes the workbook and puts it in TARGET. False, after a message, when
// that fails; TARGET is then removed when this run created it.
bool finish_workbook(workbook_target& workbook);

// Ends a workbook that will not be written: TARGET removed when this run
// created it.
void discard_workbook(workbook_target& workbook);

}  // namespace korlix
