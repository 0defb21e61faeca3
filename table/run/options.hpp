// korlix-table's command line:
//   korlix-table [options] SOURCE SERIES... [-o TARGET]
// Options may come anywhere; "--" ends them. An option's value follows it
// as the next argument or after '=' (-o also takes it joined: -oFILE).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace korlix {

enum class table_format { wide, long_list, workbook };

// What --list writes.
enum class list_format { none, text, csv, json };

// The observation file's form: by its extension (.smp: a site sample file),
// or as --observations-format says.
enum class observation_format { by_extension, csv, smp };

// How values are written: six decimals, as korlix writes them, or every
// digit (the shortest text that reads back as the same double).
enum class value_digits { six, all };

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
    bool strict = false;               // a series without records fails the run
    bool full_labels = false;          // a dated step's label: its date line's whole date and time
    bool labels_given = false;
    value_digits digits = value_digits::six;
    bool digits_given = false;
    list_format list = list_format::none;

    // At observation times (--observations), and time windows.
    std::string observations;          // the observation file; empty when not given
    observation_format observations_format = observation_format::by_extension;
    std::string instructions;          // the instruction file to write; empty when not given
    std::string start;                 // --start, as given
    std::string unit;                  // --unit, as given
    std::string extrapolate;           // --extrapolate, as given
    std::string from;                  // --from, as given
    std::string to;                    // --to, as given
    std::string missing;               // --missing, as given
    bool allow_missing = false;        // observations without a value keep empty cells
    bool fortran_exponents = false;    // values in Fortran's forms read whole
    std::string fit;                   // the --fit file; empty when not given
    std::string observation_data;      // the --observation-data file; empty when not given
    unsigned threads = 0;              // --threads; 0: as many as pay (scan_threads)
};

// The options as --help lists them, group by group, each with its help:
// made from the one table that also defines how each is parsed.
std::string options_help();

// False, with `error` set, when the command line is not one korlix-table
// takes. --help and --version need nothing else.
bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error);

// One option by its long name ("--start") with its value (empty for one
// that takes none), into `options` as the command line puts it there.
// `given` holds the long names of the options applied before, and takes
// this one's. False, with `error` set as the command line words it, when it
// is no option, takes no value or needs one, or is given twice.
bool apply_option(std::string_view name, const std::string& value, table_options& options,
                  std::vector<std::string>& given, std::string& error);

// The library's calls that take options.
enum class library_call { read, summary, observe, steps };

// Whether `call` takes the option of the long name `name` ("--from").
bool library_takes(library_call call, std::string_view name);

}  // namespace korlix
