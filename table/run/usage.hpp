// korlix-table's texts: the usage, the help and the version.
#pragma once

#include <string>

namespace korlix {

// Two lines for a command line that went wrong.
std::string short_usage();
// What --help shows.
std::string full_usage();
// What --version shows.
std::string version_text();

}  // namespace korlix
