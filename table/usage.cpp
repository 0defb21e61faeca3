/*
 * Builds the help and version texts as plain strings; nothing is printed here.
 */
#include "table/usage.hpp"

#ifndef KORLIX_VERSION
// This has to be a string literal, not a std::string or a bare number: version_text joins it to
// its neighbours at compile time.
#define KORLIX_VERSION "unknown"
#endif

namespace korlix {

// Ends with a newline, as the other two texts do, so it can be printed as it is.
std::string short_usage() {
    return "usage: korlix-table [options] SOURCE SERIES... [-o TARGET]\n"
           "Try 'korlix-table --help' for more.\n";
}

// One string made of adjacent literals, so each line needs its own \n. Descriptions start after 25
// characters, and lines that carry on a description are indented by as much. The exit statuses at
// the end are a promise to scripts: a change to what the modes return has to be made here too.
std::string full_usage() {
    return "usage: korlix-table [options] SOURCE SERIES... [-o TARGET]\n"
           "\n"
           "Pulls many time series out of one transient file in one pass and writes them\n"
           "as a CSV table, a CSV list, or one korlix CSV file per series.\n"
           "\n"
           "  SOURCE                 the transient file; - reads standard input\n"
           "  SERIES                 TYPE:NUMBERS, NUMBERS a comma list of numbers and ranges:\n"
           "                         POTE:7,12,100..120; a series of one number may carry a\n"
           "                         name, W12=POTE:7 (letters, digits, _ - and .)\n"
           "\n"
           "Options:\n"
           "  -o, --output TARGET    the CSV file to write (created or emptied); standard\n"
           "                         output when absent or -\n"
           "  --format wide          one row per step, one column per series (the default)\n"
           "  --format long          one line per record: label,series,type,no,value\n"
           "  --each PATTERN         one file per series, as korlix writes it, named by\n"
           "                         PATTERN with {type}, {no} and {name} replaced:\n"
           "                         wells/{type}_{no}.csv; missing folders are created\n"
           "  --series-file FILE     series from FILE (- for standard input), one a line,\n"
           "                         as on the command line; blank lines and lines that\n"
           "                         begin with # are passed over\n"
           "  --no-header            no header line\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "\n"
           "Exit status: 0 done, 1 a file could not be opened, read or written, 2 a wrong\n"
           "command line.\n";
}

std::string version_text() { return "korlix-table " KORLIX_VERSION "\n"; }

}  // namespace korlix
