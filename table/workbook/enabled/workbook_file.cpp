/*
 * Carries a workbook from libxlsxwriter into a target file that the program opens itself.
 * open_workbook takes hold of the target first, then starts the library's workbook in a temporary
 * file; the caller fills it, and finish_workbook copies the closed result into the target, while
 * discard_workbook gives both files up. Once open_workbook has returned table_done, one of these
 * two must follow, since they end the library's workbook and remove the temporary file.
 */
#include "table/workbook/enabled/workbook_file.hpp"

#include "table/run/messages.hpp"

namespace korlix {

namespace {

// The folder of a temporary name, for the library's own temporary files.
std::string folder_of(const std::string& name) {
    // Either separator counts: "/tmp/a.xlsx" gives "/tmp", and a bare "a.xlsx" gives ".".
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

}  // namespace

int open_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                  workbook_target& workbook) {
    workbook.messages = messages;
    workbook.target = target;
    workbook.path = path_from_argument(target);
    output_state state = open_existing_output(workbook.path, source, workbook.file);
    // A target that exists is opened with its content intact and emptied only further down, after
    // the is_source check; emptying it earlier could destroy the transient file.
    if (state == output_state::missing) state = open_output(workbook.path, source, workbook.file);
    if (state == output_state::is_source) {
        return file_error(messages, in_brackets(target) + " is the transient file itself; nothing was written");
    }
    if (state != output_state::open) {
        return file_error(messages,
                          "cannot create or open " + in_brackets(target) + " for writing: " + failure_reason());
    }
    if (!empty_output(workbook.file)) {
        // Taken before discard_output, whose own file operations could replace the reason.
        const std::string reason = failure_reason();
        discard_output(workbook.file, workbook.path);
        return file_error(messages, "cannot empty " + in_brackets(target) + ": " + reason);
    }
    if (!temporary_file_name(".xlsx", workbook.temporary)) {
        const std::string reason = failure_reason();
        discard_output(workbook.file, workbook.path);
        return file_error(messages, "cannot name a temporary file for the workbook: " + reason);
    }
    workbook.temporary_folder = folder_of(workbook.temporary);
    lxw_workbook_options settings{};
    // In this mode the library keeps only the current row in memory, so cells must be written row
    // by row downwards; a cell of an earlier row can no longer be added.
    settings.constant_memory = LXW_TRUE;
    settings.tmpdir = workbook.temporary_folder.data();
    // Lets the packed file and its parts grow beyond the 4 GB limit of plain zip.
    settings.use_zip64 = LXW_TRUE;
    workbook.workbook = workbook_new_opt(workbook.temporary.c_str(), &settings);
    if (workbook.workbook == nullptr) {
        discard_output(workbook.file, workbook.path);
        return file_error(messages,
                          "cannot start the workbook in the temporary file " + in_brackets(workbook.temporary));
    }
    return table_done;
}

bool finish_workbook(workbook_target& workbook) {
    const lxw_error closed = workbook_close(workbook.workbook);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared to keep
    // discard_workbook from closing it again.
    workbook.workbook = nullptr;
    std::string failure;
    if (closed != LXW_NO_ERROR) {
        failure = "writing the workbook failed: " + std::string(lxw_strerror(closed));
    } else if (std::FILE* finished = std::fopen(workbook.temporary.c_str(), "rb")) {
        char block[1 << 16];
        bool copied = true;
        for (std::size_t got; copied && (got = std::fread(block, 1, sizeof block, finished)) > 0;) {
            copied = write_output(workbook.file, std::string_view(block, got));
        }
        if (!copied) failure = "writing " + in_brackets(workbook.target) + " failed: " + failure_reason();
        // fread returns 0 both at the end of the file and on an error, so the loop's end alone
        // does not prove a whole copy.
        if (copied && std::ferror(finished)) failure = "reading the finished workbook back failed";
        std::fclose(finished);
    } else {
        failure = "the finished workbook " + in_brackets(workbook.temporary) + " cannot be read";
    }
    remove_temporary_file(workbook.temporary);
    // Closing can still fail, so success is reported only after it; after an earlier failure the
    // target is left for discard_output instead.
    if (failure.empty() && !close_output(workbook.file)) {
        failure = "writing " + in_brackets(workbook.target) + " failed: " + failure_reason();
    }
    if (failure.empty()) return true;
    discard_output(workbook.file, workbook.path);
    say(workbook.messages, failure);
    return false;
}

void discard_workbook(workbook_target& workbook) {
    // Closing is also how the library's memory is freed. It may still write the temporary file,
    // which is why that file is removed afterwards.
    if (workbook.workbook != nullptr) workbook_close(workbook.workbook);
    workbook.workbook = nullptr;
    remove_temporary_file(workbook.temporary);
    discard_output(workbook.file, workbook.path);
}

}  // namespace korlix
