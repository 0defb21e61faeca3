#include "table/run/options.hpp"

#include <algorithm>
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
};

// `optional`: a value only after '=' (--list, --list=csv).
enum class value_kind { none, required, optional };

struct known_option {
    option_id id;
    std::string_view long_name;  // with its dashes
    char short_name;             // 0: none
    value_kind value;
    bool repeatable;
};

constexpr known_option known_options[] = {
    {option_id::help, "--help", 'h', value_kind::none, true},
    {option_id::version, "--version", 'V', value_kind::none, true},
    {option_id::output, "--output", 'o', value_kind::required, false},
    {option_id::format, "--format", 0, value_kind::required, false},
    {option_id::each, "--each", 0, value_kind::required, false},
    {option_id::series_file, "--series-file", 0, value_kind::required, true},
    {option_id::no_header, "--no-header", 0, value_kind::none, true},
    {option_id::strict, "--strict", 0, value_kind::none, true},
    {option_id::list, "--list", 0, value_kind::optional, false},
    {option_id::observations, "--observations", 0, value_kind::required, false},
    {option_id::observations_format, "--observations-format", 0, value_kind::required, false},
    {option_id::instructions, "--instructions", 0, value_kind::required, false},
    {option_id::start, "--start", 0, value_kind::required, false},
    {option_id::unit, "--unit", 0, value_kind::required, false},
    {option_id::extrapolate, "--extrapolate", 0, value_kind::required, false},
    {option_id::from, "--from", 0, value_kind::required, false},
    {option_id::to, "--to", 0, value_kind::required, false},
    {option_id::missing, "--missing", 0, value_kind::required, false},
};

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
    const char* observation_only[] = {"--instructions", "--observations-format", "--extrapolate", "--missing"};
    const bool given[] = {!options.instructions.empty(),
                          options.observations_format != observation_format::by_extension,
                          !options.extrapolate.empty(), !options.missing.empty()};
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
    if (each && options.format_given) {
        error = "--each writes korlix's own files; it takes no --format";
        return false;
    }
    return true;
}

}  // namespace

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
