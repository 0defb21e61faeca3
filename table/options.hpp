// korlix-table's command line:
//   korlix-table [options] SOURCE SERIES... [-o TARGET]
// Options may come anywhere; "--" ends them. An option's value follows it
// as the next argument or after '=' (-o also takes it joined: -oFILE).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace korlix {

enum class table_format { wide, long_list };

// A SERIES argument or a --series-file, in the order given.
struct series_source {
    bool is_file = false;
    std::string text;  // the SERIES, or the file's path ("-": standard input)
};

struct table_options {
    bool help = false;
    bool version = false;
    std::string source;                // "-": standard input
    std::vector<series_source> series;
    std::string target;                // empty or "-": standard output
    table_format format = table_format::wide;
    bool format_given = false;
    std::string each;                  // the --each pattern; empty when not given
    bool header = true;
};

// False, with `error` set, when the command line is not one korlix-table
// takes. --help and --version need nothing else.
bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error);

}  // namespace korlix
