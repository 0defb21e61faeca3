/*
 * Builds the texts korlix-table gives about itself. The two usages are fixed literals, with the
 * option list spliced into the longer one by options_help(), while the version text is put
 * together at run time from what this processor supports. Each function returns a new string and
 * prints nothing, so the stream and the exit status are the caller's choice. The synopsis lines
 * stand in both usages as separate literals: a change to one has to be made in the other.
 */
#include "table/run/usage.hpp"

#include "extract/simd_level.hpp"
#include "table/run/options.hpp"

#ifndef KORLIX_VERSION
// Must expand to a string literal: version_text joins it to its neighbours by literal
// concatenation, so a number or a bare word would not compile.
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
           "                         name, W12=POTE:7 (letters, digits, _ - and .); POTE:* is\n"
           "                         every number the file holds of POTE, in rising order (the\n"
           "                         file is read twice: first for them)\n" +
           options_help() +
           "\n"
           "Exit status: 0 done, 1 a file could not be opened, read or written (or, with\n"
           "--strict or --instructions, values are missing), 2 a wrong command line.\n";
}

std::string version_text(std::string_view workbooks) {
    std::string text = "korlix-table " KORLIX_VERSION "\nbulk path: ";
    text += simd_level_name(best_simd_level());
    text += " (this processor's widest of this build's:";
    for (const simd_level level : all_simd_levels) {
        if (simd_level_supported(level)) (text += ' ') += simd_level_name(level);
    }
    text += ")\nworkbooks: ";
    text += workbooks;
    return text + "\n";
}

}  // namespace korlix
