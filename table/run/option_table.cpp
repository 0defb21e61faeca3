/*
 * Ties each option name to a small function that stores its value in table_options. These
 * functions share one signature, option_effect, so a single constant table can hold them as plain
 * pointers beside each option's value kind, uses and help text. Nothing here runs an effect:
 * options.cpp looks an entry up, checks that a needed value is there, then calls it. An effect
 * returns false and fills in the error for a value it refuses. Rules between options are checked
 * in options.cpp, for which some effects leave a mark that their option was given.
 */
#include "table/run/option_table.hpp"

#include <charconv>
#include <initializer_list>
#include <utility>

namespace korlix {

namespace {

// The field is a template argument, so set_text<&table_options::from> is an ordinary function of
// its own whose address fits in the table. The text is stored unchecked, and a second call
// replaces the first.
template <std::string table_options::*field>
bool set_text(const std::string& value, bool, table_options& options, std::string&) {
    options.*field = value;
    return true;
}

// The value is ignored, since the parser refuses one for an option of kind none before it gets
// here. Setting true twice changes nothing, so flags can be repeatable in the table.
template <bool table_options::*field>
bool set_flag(const std::string&, bool, table_options& options, std::string&) {
    options.*field = true;
    return true;
}

bool set_no_header(const std::string&, bool, table_options& options, std::string&) {
    // The one flag that clears its field, which is why set_flag does not serve for it.
    options.header = false;
    return true;
}

bool add_series_file(const std::string& value, bool, table_options& options, std::string&) {
    // Appended, so repeated --series-file options add up. Series named on the command line go into
    // the same vector, marked false, and the two kinds keep the order in which they were given.
    options.series.push_back(series_source{true, value});
    return true;
}

// One of a few words; `refusal` begins the message for another.
template <class T>
bool pick(const std::string& value, std::initializer_list<std::pair<std::string_view, T>> words, T& into,
          std::string_view refusal, std::string& error) {
    // The comparison is exact: "wide" is taken, "Wide" is refused. T is deduced from `into` alone,
    // since the nested braces of the word list give the compiler nothing to deduce it from. `into`
    // is written only on a match and keeps its former value after a refusal.
    for (const auto& [word, meaning] : words) {
        if (value == word) {
            into = meaning;
            return true;
        }
    }
    // The refusal text spells out the accepted words by hand, so it has to change together with
    // the word list. --digits 7 gives: --digits takes 6 or all, not "7".
    error = std::string(refusal) + ", not \"" + value + "\"";
    return false;
}

bool set_format(const std::string& value, bool, table_options& options, std::string& error) {
    // Kept apart from the format because wide is also the default. whole_line_fits picks a
    // workbook for -o NAME.xlsx only while this is false, so an explicit --format wide stays wide
    // even under that name.
    options.format_given = true;
    return pick(value,
                {{"wide", table_format::wide}, {"long", table_format::long_list}, {"xlsx", table_format::workbook}},
                options.format, "--format takes wide, long or xlsx", error);
}

bool set_list(const std::string& value, bool joined, table_options& options, std::string& error) {
    // A bare --list means text. The parser does not take the next argument for this option, so in
    // "--list csv" the word csv is left as a positional argument, and only "--list=csv" reaches
    // the choice below.
    if (!joined) {
        options.list = list_format::text;
        return true;
    }
    return pick(value, {{"text", list_format::text}, {"csv", list_format::csv}, {"json", list_format::json}},
                options.list, "--list takes text, csv or json (--list=csv)", error);
}

bool set_observations_format(const std::string& value, bool, table_options& options, std::string& error) {
    return pick(value, {{"csv", observation_format::csv}, {"smp", observation_format::smp}},
                options.observations_format, "--observations-format takes csv or smp", error);
}

bool set_labels(const std::string& value, bool, table_options& options, std::string& error) {
    // modes_fit tests this mark and not full_labels, so even --labels short, which leaves
    // full_labels false, is refused with --list or --observations.
    options.labels_given = true;
    return pick(value, {{"short", false}, {"full", true}}, options.full_labels, "--labels takes short or full", error);
}

bool set_threads(const std::string& value, bool, table_options& options, std::string& error) {
    unsigned threads = 0;
    // For an unsigned type from_chars takes no leading blank, plus or minus sign. `end` must reach
    // the end of the value, or "8x" would pass as 8, and a number too large for the type sets
    // `failed`. Of the numbers that parse, 1 and 1024 are taken, 0 and 1025 refused.
    const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), threads);
    if (failed != std::errc{} || end != value.data() + value.size() || threads == 0 || threads > 1024) {
        error = "--threads takes a number from 1 to 1024, not \"" + value + "\"";
        return false;
    }
    options.threads = threads;
    return true;
}

bool set_digits(const std::string& value, bool, table_options& options, std::string& error) {
    options.digits_given = true;
    return pick(value, {{"6", value_digits::six}, {"all", value_digits::all}}, options.digits,
                "--digits takes 6 or all", error);
}

// A new option is found by the parser and listed by --help once it has an entry here, since both
// walk this table; the order within a group is the order --help prints. The `uses` mask also
// drives rules in modes_fit: an option whose only run is in_observations is refused without
// --observations, and one with in_tables but not in_each is refused with --each. Flags and
// --series-file are repeatable; --list and the options that hold a single value are not.
constexpr known_option all_options[] = {
    {"--output", 'o', value_kind::required, false, option_group::tables, set_text<&table_options::target>,
     in_tables | in_observations | in_list | in_observe, "-o, --output TARGET",
     "the file to write (created or emptied); standard output when absent or -"},
    {"--format", 0, value_kind::required, false, option_group::tables, set_format, in_tables | in_observations,
     "--format FORMAT",
     "wide: one row per step, one column per series (the default); long: one line per record, "
     "label,series,type,no,value; xlsx: an Excel workbook with charts (also -o NAME.xlsx)"},
    {"--each", 0, value_kind::required, false, option_group::tables, set_text<&table_options::each>, in_each,
     "--each PATTERN",
     "one file per series, as korlix writes it, named by PATTERN with {type}, {no} and {name} replaced: "
     "wells/{type}_{no}.csv; missing folders are created"},
    {"--labels", 0, value_kind::required, false, option_group::tables, set_labels, in_tables | in_read | in_steps,
     "--labels short|full",
     "short: a dated step's label is the first ten characters of its date line, as korlix writes it (the "
     "default); full: the date line's whole date and time (2026-12-01 08:00:00)"},
    {"--digits", 0, value_kind::required, false, option_group::tables, set_digits,
     in_tables | in_observations | in_list | in_summary | in_observe, "--digits 6|all",
     "6: values with six decimals, as korlix writes them (the default); all: every digit, the shortest text that "
     "reads back as the same number (1.2e-07, 96.5)"},
    {"--fortran-exponents", 0, value_kind::none, true, option_group::tables,
     set_flag<&table_options::fortran_exponents>,
     in_tables | in_observations | in_list | in_read | in_summary | in_observe, "--fortran-exponents",
     "values written as Fortran writes some (1.0D+03, 1.234-105) read as the numbers they are; without it, as "
     "korlix reads them, as their mantissa (1.0, 1.234), with a warning"},
    {"--series-file", 0, value_kind::required, true, option_group::tables, add_series_file,
     in_tables | in_each | in_observations, "--series-file FILE",
     "series from FILE (- for standard input), one a line, as on the command line; blank lines and lines that "
     "begin with # are passed over"},
    {"--no-header", 0, value_kind::none, true, option_group::tables, set_no_header, in_runs, "--no-header",
     "no header line"},
    {"--strict", 0, value_kind::none, true, option_group::tables, set_flag<&table_options::strict>,
     in_runs | in_read | in_summary | in_observe, "--strict",
     "a series without records (or none inside the window) fails the run (exit 1)"},
    {"--from", 0, value_kind::required, false, option_group::time, set_text<&table_options::from>,
     in_runs | in_read | in_observe, "--from T",
     "only records whose label lies at or after T"},
    {"--to", 0, value_kind::required, false, option_group::time, set_text<&table_options::to>,
     in_runs | in_read | in_observe, "--to T",
     "only records whose label lies at or before T"},
    {"--start", 0, value_kind::required, false, option_group::time, set_text<&table_options::start>,
     in_runs | in_read | in_observe | in_steps, "--start DATETIME",
     "model time 0 on the calendar, so that dates and model times compare; first: the transient file's first "
     "dated step"},
    {"--unit", 0, value_kind::required, false, option_group::time, set_text<&table_options::unit>,
     in_runs | in_read | in_observe | in_steps, "--unit s|min|h|d",
     "the model's time unit with --start (default d)"},
    {"--observations", 0, value_kind::required, false, option_group::observations,
     set_text<&table_options::observations>, in_observations, "--observations OBS",
     "a CSV file with the columns series, time and, if wanted, observed and name; or a site sample file "
     "(.smp: site DD/MM/YYYY HH:MM:SS value)"},
    {"--observations-format", 0, value_kind::required, false, option_group::observations, set_observations_format,
     in_observations | in_observe, "--observations-format csv|smp",
     "the form of OBS, whatever its extension"},
    {"--extrapolate", 0, value_kind::required, false, option_group::observations, set_text<&table_options::extrapolate>,
     in_observations | in_observe, "--extrapolate LIMIT",
     "outside the records, the nearest record's value when it lies within LIMIT: in --unit with --start; "
     "without it, model units for model times, days for dates"},
    {"--instructions", 0, value_kind::required, false, option_group::observations,
     set_text<&table_options::instructions>, in_observations | in_observe, "--instructions INS",
     "also an instruction file that reads each simulated value from TARGET (PEST, PEST++)"},
    {"--missing", 0, value_kind::required, false, option_group::observations, set_text<&table_options::missing>,
     in_observations | in_observe, "--missing VALUE",
     "written where an observation has no simulated value (outside the records, beyond --extrapolate); without "
     "it or --allow-missing such an observation fails the run (exit 1)"},
    {"--allow-missing", 0, value_kind::none, true, option_group::observations, set_flag<&table_options::allow_missing>,
     in_observations | in_observe, "--allow-missing",
     "observations without a simulated value keep empty cells and the run goes on, with a warning; not with "
     "--instructions (a calibration program needs every value)"},
    {"--fit", 0, value_kind::required, false, option_group::observations, set_text<&table_options::fit>,
     in_observations, "--fit FILE",
     "also how well the model fits, per group of observations: count, missing, mean error, MAE, RMSE, NSE, KGE "
     "(r, alpha, beta), PBIAS and phi"},
    {"--observation-data", 0, value_kind::required, false, option_group::observations,
     set_text<&table_options::observation_data>, in_observations, "--observation-data FILE",
     "also the control file's observation data: a line per observation, name value weight group"},
    {"--list", 0, value_kind::optional, false, option_group::list, set_list, in_list, "--list[=FORMAT]",
     "its header, steps, data types, numbers and values; FORMAT text (the default), csv or json"},
    {"--threads", 0, value_kind::required, false, option_group::program, set_threads,
     in_runs | in_read | in_summary | in_observe, "--threads N",
     "the threads that read a large transient file (64 MiB or more, a file, not a pipe): 1 reads it in one "
     "pass; more read it in parts side by side: --list, POTE:*'s first pass and a table written to a file on "
     "N threads (8 at most for a table), the other outputs on two; by default the machine's cores, at most 8; "
     "the output is the same"},
    {"--help", 'h', value_kind::none, true, option_group::program, set_flag<&table_options::help>, in_runs,
     "-h, --help", "this text"},
    {"--version", 'V', value_kind::none, true, option_group::program, set_flag<&table_options::version>, in_runs,
     "-V, --version", "the version"},
};

}  // namespace

std::span<const known_option> known_options() { return all_options; }

const known_option* option_named(std::string_view long_name) {
    // Whole long names only, dashes included: "--from" is found, while "from", "--fro" and the
    // letter form "-o" give null.
    for (const known_option& entry : all_options) {
        if (entry.long_name == long_name) return &entry;
    }
    return nullptr;
}

}  // namespace korlix
