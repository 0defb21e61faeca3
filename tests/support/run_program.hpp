// Runs the built korlix program the way a user would, with given standard
// input, and collects what it writes.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korlix::testing {

struct program_run {
    static constexpr int timed_out = -2;  // the exit status of a run that was stopped
    int exit_status = -1;
    std::string output;  // standard output, as bytes
    std::string errors;  // standard error, as bytes
};

// Runs the program the environment variable `program_variable` names; the
// words of KORLIX_LAUNCHER, when set, go before it (valgrind, say).
// Arguments are UTF-8. A run that lasts longer than `time_limit` is stopped.
program_run run_program(const char* program_variable, const std::vector<std::string>& arguments,
                        std::string_view input, std::chrono::seconds time_limit);

// korlix, from KORLIX_PROGRAM.
program_run run_korlix(const std::vector<std::string>& arguments, std::string_view input = {},
                       std::chrono::seconds time_limit = std::chrono::seconds(300));

// korlix-table, from KORLIX_TABLE_PROGRAM, or beside korlix.
program_run run_korlix_table(const std::vector<std::string>& arguments, std::string_view input = {},
                             std::chrono::seconds time_limit = std::chrono::seconds(300));

// A fresh, empty folder for one test, removed with everything in it at the end.
struct scratch_folder {
    std::filesystem::path path;
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    std::filesystem::path operator/(std::string_view name) const;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// What an open stream holds, from its start.
std::string read_back(std::FILE* file);

// A path as UTF-8 text, the way the tests hand it to the program.
std::string utf8(const std::filesystem::path& path);

// `text` with each LF as the platform's text line end.
std::string text_lines(std::string_view text);

}  // namespace korlix::testing
