#include "table/run/usage.hpp"

#ifndef KORLIX_VERSION
#define KORLIX_VERSION "unknown"
#endif

namespace korlix {

std::string short_usage() {
    return "usage: korlix-table [options] SOURCE SERIES... [-o TARGET]\n"
           "       korlix-table [options] SOURCE [SERIES...] --observations OBS [-o TARGET] [--instructions INS]\n"
           "       korlix-table --list[=csv|json] SOURCE [-o TARGET]\n"
           "Try 'korlix-table --help' for more.\n";
}

std::string full_usage() {
    return "usage: korlix-table [options] SOURCE SERIES... [-o TARGET]\n"
           "       korlix-table [options] SOURCE [SERIES...] --observations OBS [-o TARGET] [--instructions INS]\n"
           "       korlix-table --list[=csv|json] SOURCE [-o TARGET]\n"
           "\n"
           "Pulls many time series out of one transient file in one pass and writes them\n"
           "as a CSV table, a CSV list, or one korlix CSV file per series; or the model's\n"
           "values at observation times; or what the file holds.\n"
           "\n"
           "  SOURCE                 the transient file; - reads standard input\n"
           "  SERIES                 TYPE:NUMBERS, NUMBERS a comma list of numbers and ranges:\n"
           "                         POTE:7,12,100..120; a series of one number may carry a\n"
           "                         name, W12=POTE:7 (letters, digits, _ - and .)\n"
           "\n"
           "Tables:\n"
           "  -o, --output TARGET    the file to write (created or emptied); standard\n"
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
           "  --strict               a series without records fails the run (exit 1)\n"
           "\n"
           "Time (a model time is a number; a date is 2024-05-01, 01.05.2024 or\n"
           "01/05/2024, with an optional time of day, 2024-05-01 13:30):\n"
           "  --from T, --to T       only records whose label lies in the window\n"
           "  --start DATETIME       model time 0 on the calendar, so that dates and model\n"
           "                         times compare\n"
           "  --unit s|min|h|d       the model's time unit with --start (default d)\n"
           "\n"
           "At observation times:\n"
           "  --observations OBS     a CSV file with the columns series, time and, if\n"
           "                         wanted, observed and name; or a site sample file\n"
           "                         (.smp: site DD/MM/YYYY HH:MM:SS value)\n"
           "  --observations-format csv|smp\n"
           "                         the form of OBS, whatever its extension\n"
           "  --extrapolate LIMIT    outside the records, the nearest record's value when\n"
           "                         it lies within LIMIT: in --unit with --start;\n"
           "                         without it, model units for model times, days for\n"
           "                         dates\n"
           "  --instructions INS     also an instruction file that reads each simulated\n"
           "                         value from TARGET (PEST, PEST++)\n"
           "  --missing VALUE        with --instructions: written where an observation has\n"
           "                         no simulated value (else that is a failure)\n"
           "\n"
           "What the file holds:\n"
           "  --list[=FORMAT]        its header, steps, data types, numbers and values;\n"
           "                         FORMAT text (the default), csv or json\n"
           "\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "\n"
           "Exit status: 0 done, 1 a file could not be opened, read or written (or, with\n"
           "--strict or --instructions, values are missing), 2 a wrong command line.\n";
}

std::string version_text() { return "korlix-table " KORLIX_VERSION "\n"; }

}  // namespace korlix
