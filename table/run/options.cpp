#include "table/run/options.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace korlix {

namespace {

enum class option_id {
    help,
    version,
    output,
    format,
    each,
    series_file,
    no_header,
    strict,
    list,
    observations,
    observations_format,
    instructions,
    start,
    unit,
    extrapolate,
    from,
    to,
    missing,
    allow_missing,
    fit,
    observation_data,
    labels,
    digits,
    fortran_exponents,
};

// `optional`: a value only after '=' (--list, --list=csv).
enum class value_kind { none, required, optional };

// Where --help lists an option.
enum class option_group { tables, time, observations, list, program };

// An option, defined once: what the parser takes and what --help says.
struct known_option {
    option_id id;
    std::string_view long_name;  // with its dashes
    char short_name;             // 0: none
    value_kind value;
    bool repeatable;
    option_group group;
    std::string_view shown;      // as --help shows it, with its value
    std::string_view help;
};

constexpr known_option known_options[] = {
    {option_id::output, "--output", 'o', value_kind::required, false, option_group::tables, "-o, --output TARGET",
     "the file to write (created or emptied); standard output when absent or -"},
    {option_id::format, "--format", 0, value_kind::required, false, option_group::tables, "--format FORMAT",
     "wide: one row per step, one column per series (the default); long: one line per record, "
     "label,series,type,no,value; xlsx: an Excel workbook with charts (also -o NAME.xlsx)"},
    {option_id::each, "--each", 0, value_kind::required, false, option_group::tables, "--each PATTERN",
     "one file per series, as korlix writes it, named by PATTERN with {type}, {no} and {name} replaced: "
     "wells/{type}_{no}.csv; missing folders are created"},
    {option_id::labels, "--labels", 0, value_kind::required, false, option_group::tables, "--labels short|full",
     "short: a dated step's label is the first ten characters of its date line, as korlix writes it (the "
     "default); full: the date line's whole date and time (2026-12-01 08:00:00)"},
    {option_id::digits, "--digits", 0, value_kind::required, false, option_group::tables, "--digits 6|all",
     "6: values with six decimals, as korlix writes them (the default); all: every digit, the shortest text that "
     "reads back as the same number (1.2e-07, 96.5)"},
    {option_id::fortran_exponents, "--fortran-exponents", 0, value_kind::none, true, option_group::tables,
     "--fortran-exponents",
     "values written as Fortran writes some (1.0D+03, 1.234-105) read as the numbers they are; without it, as "
     "korlix reads them, as their mantissa (1.0, 1.234), with a warning"},
    {option_id::series_file, "--series-file", 0, value_kind::required, true, option_group::tables, "--series-file FILE",
     "series from FILE (- for standard input), one a line, as on the command line; blank lines and lines that "
     "begin with # are passed over"},
    {option_id::no_header, "--no-header", 0, value_kind::none, true, option_group::tables, "--no-header",
     "no header line"},
    {option_id::strict, "--strict", 0, value_kind::none, true, option_group::tables, "--strict",
     "a series without records (or none inside the window) fails the run (exit 1)"},
    {option_id::from, "--from", 0, value_kind::required, false, option_group::time, "--from T",
     "only records whose label lies at or after T"},
    {option_id::to, "--to", 0, value_kind::required, false, option_group::time, "--to T",
     "only records whose label lies at or before T"},
    {option_id::start, "--start", 0, value_kind::required, false, option_group::time, "--start DATETIME",
     "model time 0 on the calendar, so that dates and model times compare; first: the transient file's first "
     "dated step"},
    {option_id::unit, "--unit", 0, value_kind::required, false, option_group::time, "--unit s|min|h|d",
     "the model's time unit with --start (default d)"},
    {option_id::observations, "--observations", 0, value_kind::required, false, option_group::observations,
     "--observations OBS",
     "a CSV file with the columns series, time and, if wanted, observed and name; or a site sample file "
     "(.smp: site DD/MM/YYYY HH:MM:SS value)"},
    {option_id::observations_format, "--observations-format", 0, value_kind::required, false,
     option_group::observations, "--observations-format csv|smp", "the form of OBS, whatever its extension"},
    {option_id::extrapolate, "--extrapolate", 0, value_kind::required, false, option_group::observations,
     "--extrapolate LIMIT",
     "outside the records, the nearest record's value when it lies within LIMIT: in --unit with --start; "
     "without it, model units for model times, days for dates"},
    {option_id::instructions, "--instructions", 0, value_kind::required, false, option_group::observations,
     "--instructions INS", "also an instruction file that reads each simulated value from TARGET (PEST, PEST++)"},
    {option_id::missing, "--missing", 0, value_kind::required, false, option_group::observations, "--missing VALUE",
     "written where an observation has no simulated value (outside the records, beyond --extrapolate); without "
     "it or --allow-missing such an observation fails the run (exit 1)"},
    {option_id::allow_missing, "--allow-missing", 0, value_kind::none, true, option_group::observations,
     "--allow-missing",
     "observations without a simulated value keep empty cells and the run goes on, with a warning; not with "
     "--instructions (a calibration program needs every value)"},
    {option_id::fit, "--fit", 0, value_kind::required, false, option_group::observations, "--fit FILE",
     "also how well the model fits, per group of observations: count, missing, mean error, MAE, RMSE, NSE, KGE "
     "(r, alpha, beta), PBIAS and phi"},
    {option_id::observation_data, "--observation-data", 0, value_kind::required, false, option_group::observations,
     "--observation-data FILE",
     "also the control file's observation data: a line per observation, name value weight group"},
    {option_id::list, "--list", 0, value_kind::optional, false, option_group::list, "--list[=FORMAT]",
     "its header, steps, data types, numbers and values; FORMAT text (the default), csv or json"},
    {option_id::help, "--help", 'h', value_kind::none, true, option_group::program, "-h, --help", "this text"},
    {option_id::version, "--version", 'V', value_kind::none, true, option_group::program, "-V, --version",
     "the version"},
};

// The lines of one option in --help: its name and value in a column of
// their own, its help wrapped beside them.
std::string help_lines(const known_option& option) {
    constexpr std::size_t name_column = 25;
    constexpr std::size_t width = 80;
    std::string text = "  " + std::string(option.shown);
    if (text.size() + 1 > name_column) text += "\n";
    std::size_t line_start = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    text.resize(line_start + name_column, ' ');
    std::size_t column = name_column;
    std::string_view help = option.help;
    bool first = true;
    while (!help.empty()) {
        const std::size_t space = help.find(' ');
        const std::string_view word = help.substr(0, space);
        help = space == std::string_view::npos ? std::string_view() : help.substr(space + 1);
        if (!first && column + 1 + word.size() > width) {
            text += "\n" + std::string(name_column, ' ');
            column = name_column;
            first = true;
        }
        if (!first) text += ' ', ++column;
        text += word;
        column += word.size();
        first = false;
    }
    return text + "\n";
}

// The option an argument names, and its value when it is joined to it.
struct named_option {
    const known_option* known = nullptr;
    std::string name;  // as the user wrote it, for messages
    bool joined = false;
    std::string value;
};

bool find_option(const std::string& argument, named_option& found, std::string& error) {
    if (argument.starts_with("--")) {
        const std::size_t equals = argument.find('=');
        found.name = argument.substr(0, equals);
        found.joined = equals != std::string::npos;
        if (found.joined) found.value = argument.substr(equals + 1);
        for (const known_option& entry : known_options) {
            if (entry.long_name == found.name) found.known = &entry;
        }
    } else {
        found.name = argument.substr(0, 2);
        for (const known_option& entry : known_options) {
            if (entry.short_name != 0 && entry.short_name == argument[1]) found.known = &entry;
        }
        if (found.known != nullptr && argument.size() > 2 && found.known->value != value_kind::optional) {
            // -oFILE; a flag takes nothing after its letter.
            if (found.known->value == value_kind::none) found.known = nullptr, found.name = argument;
            found.joined = true;
            found.value = argument.substr(2);
        }
    }
    if (found.known == nullptr) {
        error = "unknown option " + found.name;
        return false;
    }
    if (found.known->value == value_kind::none && found.joined) {
        error = "option " + found.name + " takes no value";
        return false;
    }
    return true;
}

bool apply(const named_option& option, table_options& options, std::string& error) {
    const std::string& value = option.value;
    const bool needs_text = option.known->value == value_kind::required ||
                            (option.known->value == value_kind::optional && option.joined);
    if (needs_text && value.empty()) {
        error = "option " + option.name + " needs a value, not an empty text";
        return false;
    }
    switch (option.known->id) {
    case option_id::help:
        options.help = true;
        break;
    case option_id::version:
        options.version = true;
        break;
    case option_id::output:
        options.target = value;
        break;
    case option_id::format:
        if (value == "wide") {
            options.format = table_format::wide;
        } else if (value == "long") {
            options.format = table_format::long_list;
        } else if (value == "xlsx") {
            options.format = table_format::workbook;
        } else {
            error = "--format takes wide, long or xlsx, not \"" + value + "\"";
            return false;
        }
        options.format_given = true;
        break;
    case option_id::each:
        options.each = value;
        break;
    case option_id::series_file:
        options.series.push_back(series_source{true, value});
        break;
    case option_id::no_header:
        options.header = false;
        break;
    case option_id::strict:
        options.strict = true;
        break;
    case option_id::list:
        if (!option.joined || value == "text") {
            options.list = list_format::text;
        } else if (value == "csv") {
            options.list = list_format::csv;
        } else if (value == "json") {
            options.list = list_format::json;
        } else {
            error = "--list takes text, csv or json (--list=csv), not \"" + value + "\"";
            return false;
        }
        break;
    case option_id::observations:
        options.observations = value;
        break;
    case option_id::observations_format:
        if (value == "csv") {
            options.observations_format = observation_format::csv;
        } else if (value == "smp") {
            options.observations_format = observation_format::smp;
        } else {
            error = "--observations-format takes csv or smp, not \"" + value + "\"";
            return false;
        }
        break;
    case option_id::instructions:
        options.instructions = value;
        break;
    case option_id::start:
        options.start = value;
        break;
    case option_id::unit:
        options.unit = value;
        break;
    case option_id::extrapolate:
        options.extrapolate = value;
        break;
    case option_id::from:
        options.from = value;
        break;
    case option_id::to:
        options.to = value;
        break;
    case option_id::missing:
        options.missing = value;
        break;
    case option_id::allow_missing:
        options.allow_missing = true;
        break;
    case option_id::fortran_exponents:
        options.fortran_exponents = true;
        break;
    case option_id::fit:
        options.fit = value;
        break;
    case option_id::observation_data:
        options.observation_data = value;
        break;
    case option_id::labels:
        if (value == "short" || value == "full") {
            options.full_labels = value == "full";
        } else {
            error = "--labels takes short or full, not \"" + value + "\"";
            return false;
        }
        options.labels_given = true;
        break;
    case option_id::digits:
        if (value == "6" || value == "all") {
            options.digits = value == "all" ? value_digits::all : value_digits::six;
        } else {
            error = "--digits takes 6 or all, not \"" + value + "\"";
            return false;
        }
        options.digits_given = true;
        break;
    }
    return true;
}

// Options that belong to one mode and cannot go with another.
bool modes_fit(const table_options& options, std::string& error) {
    const bool observing = !options.observations.empty();
    const bool listing = options.list != list_format::none;
    const bool each = !options.each.empty();
    if (listing && (!options.series.empty() || each || options.format_given || observing)) {
        error = "--list describes the file; it takes no SERIES, --each, --format or --observations";
        return false;
    }
    if (observing && (each || (options.format_given && options.format != table_format::workbook))) {
        error = "--observations writes its own table; it takes no --each, and --format xlsx only";
        return false;
    }
    const char* observation_only[] = {"--instructions", "--observations-format", "--extrapolate", "--missing",
                                      "--allow-missing", "--fit",         "--observation-data"};
    const bool given[] = {!options.instructions.empty(),
                          options.observations_format != observation_format::by_extension,
                          !options.extrapolate.empty(),
                          !options.missing.empty(),
                          options.allow_missing,
                          !options.fit.empty(),
                          !options.observation_data.empty()};
    for (std::size_t i = 0; i < std::size(given); ++i) {
        if (given[i] && !observing) {
            error = std::string(observation_only[i]) + " goes with --observations";
            return false;
        }
    }
    if (each && !options.target.empty()) {
        error = "--each writes one file per series; it takes no -o";
        return false;
    }
    if (each && (options.format_given || options.labels_given || options.digits_given || options.fortran_exponents)) {
        error = "--each writes korlix's own files; it takes no --format, --labels, --digits or --fortran-exponents";
        return false;
    }
    if (options.labels_given && (observing || listing)) {
        error = "--labels goes with tables: the observation table and --list have no step labels to choose";
        return false;
    }
    return true;
}

}  // namespace

bool apply_option(std::string_view name, const std::string& value, table_options& options,
                  std::vector<std::string>& given, std::string& error) {
    named_option option;
    option.name = name;
    for (const known_option& entry : known_options) {
        if (entry.long_name == name) option.known = &entry;
    }
    if (option.known == nullptr || !name.starts_with("--")) {
        error = "unknown option " + std::string(name);
        return false;
    }
    if (option.known->value == value_kind::none && !value.empty()) {
        error = "option " + option.name + " takes no value";
        return false;
    }
    option.joined = !value.empty();
    option.value = value;
    if (!option.known->repeatable && std::find(given.begin(), given.end(), option.name) != given.end()) {
        error = "option " + option.name + " is given twice";
        return false;
    }
    given.push_back(option.name);
    return apply(option, options, error);
}

std::string options_help() {
    const struct {
        option_group group;
        std::string_view heading;
    } groups[] = {
        {option_group::tables, "Tables:"},
        {option_group::time, "Time (a model time is a number; a date is 2024-05-01, 01.05.2024 or\n"
                             "01/05/2024, with an optional time of day, 2024-05-01 13:30):"},
        {option_group::observations, "At observation times:"},
        {option_group::list, "What the file holds:"},
        {option_group::program, ""},
    };
    std::string text;
    for (const auto& [group, heading] : groups) {
        text += "\n";
        if (!heading.empty()) text += std::string(heading) + "\n";
        for (const known_option& option : known_options) {
            if (option.group == group) text += help_lines(option);
        }
    }
    return text;
}

bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error) {
    bool options_ended = false;
    bool have_source = false;
    std::vector<option_id> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            // The first is the transient file, the rest are series.
            if (have_source) {
                options.series.push_back(series_source{false, argument});
            } else {
                options.source = argument;
                have_source = true;
            }
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        named_option option;
        if (!find_option(argument, option, error)) return false;
        if (option.known->value == value_kind::required && !option.joined) {
            if (at + 1 >= arguments.size()) {
                error = "option " + option.name + " needs a value";
                return false;
            }
            option.value = arguments[++at];
        }
        if (!option.known->repeatable && std::find(given.begin(), given.end(), option.known->id) != given.end()) {
            error = "option " + option.name + " is given twice";
            return false;
        }
        given.push_back(option.known->id);
        if (!apply(option, options, error)) return false;
    }
    if (options.help || options.version) return true;
    if (!have_source) {
        error = "no transient file given";
        return false;
    }
    // A workbook by its extension.
    const auto lower_end = [](const std::string& text, std::string_view end) {
        if (text.size() < end.size()) return false;
        for (std::size_t i = 0; i < end.size(); ++i) {
            char c = text[text.size() - end.size() + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != end[i]) return false;
        }
        return true;
    };
    if (!options.format_given && lower_end(options.target, ".xlsx") && options.list == list_format::none) {
        options.format = table_format::workbook;
    }
    if (options.format == table_format::workbook && (options.target.empty() || options.target == "-")) {
        error = "a workbook never goes to standard output: name it with -o NAME.xlsx";
        return false;
    }
    if (!modes_fit(options, error)) return false;
    if (options.series.empty() && options.list == list_format::none && options.observations.empty()) {
        error = "no series given";
        return false;
    }
    const auto from_standard_input = [](const series_source& s) { return s.is_file && s.text == "-"; };
    const auto reading_input = std::count_if(options.series.begin(), options.series.end(), from_standard_input) +
                               (options.source == "-" ? 1 : 0) + (options.observations == "-" ? 1 : 0);
    if (reading_input > 1) {
        error = "standard input (-) can be read once: as the transient file, one series file or the observations";
        return false;
    }
    return true;
}

}  // namespace korlix
