// korlix-table's texts: the usage, the help and the version.
#pragma once

#include <string>
#include <string_view>

namespace korlix {

// Two lines for a command line that went wrong.
std::string short_usage();
// What --help shows.
std::string full_usage();
// What --version shows: the version, the bulk path this processor runs,
// and `workbooks`: whether the build writes them.
std::string version_text(std::string_view workbooks);

}  // namespace korlix
