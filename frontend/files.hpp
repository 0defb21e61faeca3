// Opening the two files of a run.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace korlix {

// A path from a command-line argument (UTF-8 on Windows, bytes elsewhere).
std::filesystem::path path_from_argument(std::string_view argument);

// Opens the transient file for reading as bytes, without keeping other
// programs from reading, writing or deleting it meanwhile. A folder is not
// a transient file. Null when it cannot be opened.
std::FILE* open_transient(const std::filesystem::path& path);

// Creates or empties the CSV file and opens it for writing as text.
// Null when it cannot be opened.
std::FILE* open_csv(const std::filesystem::path& path);

// True when both paths name one existing file, however spelled or linked.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace korlix
