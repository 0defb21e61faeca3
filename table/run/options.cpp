/*
 * Turns arguments into table_options, refuses combinations that cannot go together, and lays out
 * the option part of --help. parse_options walks the command line once: take_option finds the
 * table entry, fetches its value and applies it, and a list of the entries given grows alongside.
 * Only after the last argument does whole_line_fits judge the line, because its rules need every
 * option known. apply_option takes one named option at a time and shares the apply step, but not
 * the whole-line rules. On failure the error holds the message and the options may be partly
 * filled.
 */
#include "table/run/options.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "table/run/option_table.hpp"

namespace korlix {

namespace {

// The lines of one option in --help: its name and value in a column of
// their own, its help wrapped beside them.
std::string help_lines(const known_option& option) {
    constexpr std::size_t name_column = 25;
    constexpr std::size_t width = 80;
    std::string text = "  " + std::string(option.shown);
    // Two leading blanks and one blank before the help must fit in the column too, so at most 22
    // characters of `shown` share a line with the help. "--observations-format csv|smp" has 29 and
    // gets a line to itself.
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
        // The 1 is the blank before the word. The first word of a line is never moved down, so one
        // longer than the 55 characters beside the name column overruns the width instead of
        // leaving an empty line.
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
    // Null until an entry matches. find_option returns true only with it set, and apply uses it
    // without a check.
    const known_option* known = nullptr;
    std::string name;  // as the user wrote it, for messages
    bool joined = false;
    std::string value;
};

bool find_option(const std::string& argument, named_option& found, std::string& error) {
    if (argument.starts_with("--")) {
        // Splits at the first =, so the value may hold more of them: --each=a=b gives a=b. Without
        // one, substr keeps the whole argument as the name.
        const std::size_t equals = argument.find('=');
        found.name = argument.substr(0, equals);
        found.joined = equals != std::string::npos;
        if (found.joined) found.value = argument.substr(equals + 1);
        for (const known_option& entry : known_options()) {
            if (entry.long_name == found.name) found.known = &entry;
        }
    } else {
        found.name = argument.substr(0, 2);
        for (const known_option& entry : known_options()) {
            if (entry.short_name != 0 && entry.short_name == argument[1]) found.known = &entry;
        }
        if (found.known != nullptr && argument.size() > 2 && found.known->value != value_kind::optional) {
            // -oFILE; a flag takes nothing after its letter.
            if (found.known->value == value_kind::none) found.known = nullptr, found.name = argument;
            // -oout.csv becomes the name -o with the value out.csv. For -hV the entry is already
            // null again, so the check below reports all of -hV as unknown: letters cannot be
            // combined.
            found.joined = true;
            found.value = argument.substr(2);
        }
    }
    if (found.known == nullptr) {
        error = "unknown option " + found.name;
        return false;
    }
    // Catches --strict=yes and also --strict=, since `joined` is set even when nothing follows the
    // =.
    if (found.known->value == value_kind::none && found.joined) {
        error = "option " + found.name + " takes no value";
        return false;
    }
    return true;
}

bool apply(const named_option& option, table_options& options, std::string& error) {
    // A bare --list needs no text, but --list= does. An empty value has to stop here, because
    // set_text would store it and the later rules read an empty field, such as observations or
    // each, as an option not given.
    const bool needs_text = option.known->value == value_kind::required ||
                            (option.known->value == value_kind::optional && option.joined);
    if (needs_text && option.value.empty()) {
        error = "option " + option.name + " needs a value, not an empty text";
        return false;
    }
    return option.known->effect(option.value, option.joined, options, error);
}

bool given(std::span<const known_option* const> options, std::string_view long_name) {
    // Compares addresses in the option table, so -o and --output count as the same option.
    return std::find(options.begin(), options.end(), option_named(long_name)) != options.end();
}

// "--a, --b or --c".
std::string names_of(std::span<const known_option* const> options) {
    std::string text;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i != 0) text += i + 1 == options.size() ? " or " : ", ";
        text += options[i]->long_name;
    }
    return text;
}

// The options of the tables that korlix's own files (--each) do not take.
std::vector<const known_option*> not_for_each() {
    std::vector<const known_option*> refused;
    for (const known_option& entry : known_options()) {
        // Read from the use masks, so a new table option is refused with --each unless its entry
        // has in_each. The table yields --format, --labels, --digits and --fortran-exponents;
        // --output is left out because modes_fit refuses it with a message of its own.
        if ((entry.uses & in_tables) != 0 && (entry.uses & in_each) == 0 && entry.long_name != "--output") {
            refused.push_back(&entry);
        }
    }
    return refused;
}

// Options that belong to one run and cannot go with another; `given` are
// the options on the command line.
bool modes_fit(const table_options& options, std::span<const known_option* const> given_options, std::string& error) {
    const bool observing = !options.observations.empty();
    const bool listing = options.list != list_format::none;
    const bool each = !options.each.empty();
    if (listing && (!options.series.empty() || each || options.format_given || observing)) {
        error = "--list describes the file; it takes no SERIES, --each, --format or --observations";
        return false;
    }
    // An explicit --format wide is refused here although it is the default. A workbook chosen by
    // the name in -o leaves format_given false and passes.
    if (observing && (each || (options.format_given && options.format != table_format::workbook))) {
        error = "--observations writes its own table; it takes no --each, and --format xlsx only";
        return false;
    }
    for (const known_option* option : given_options) {
        // The mask drops the library's bits: --missing has in_observations and in_observe, and
        // only the first is left to compare. Options that other runs take too, such as --digits,
        // do not match.
        if ((option->uses & in_runs) == in_observations && !observing) {
            error = std::string(option->long_name) + " goes with --observations";
            return false;
        }
    }
    if (each && !options.target.empty()) {
        error = "--each writes one file per series; it takes no -o";
        return false;
    }
    const std::vector<const known_option*> refused = not_for_each();
    if (each && std::any_of(refused.begin(), refused.end(),
                            [&](const known_option* option) { return given(given_options, option->long_name); })) {
        error = "--each writes korlix's own files; it takes no " + names_of(refused);
        return false;
    }
    if (options.labels_given && (observing || listing)) {
        error = "--labels goes with tables: the observation table and --list have no step labels to choose";
        return false;
    }
    return true;
}

// A workbook by its extension, whatever its case.
bool names_a_workbook(const std::string& target) {
    // Must be lower case, since only the target's letters are lowered before comparing.
    // RESULTS.XLSX passes, results.xlsx.csv does not.
    constexpr std::string_view end = ".xlsx";
    if (target.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = target[target.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// The rules of a whole command line, once every argument is read.
bool whole_line_fits(table_options& options, std::span<const known_option* const> given_options, std::string& error) {
    // Has to come before the checks that read the format. format_given stays false, so a choice
    // made by extension is not taken for an explicit --format in modes_fit.
    if (!options.format_given && names_a_workbook(options.target) && options.list == list_format::none) {
        options.format = table_format::workbook;
    }
    if (options.format == table_format::workbook && (options.target.empty() || options.target == "-")) {
        error = "a workbook never goes to standard output: name it with -o NAME.xlsx";
        return false;
    }
    if (!modes_fit(options, given_options, error)) return false;
    if (options.series.empty() && options.list == list_format::none && options.observations.empty()) {
        error = "no series given";
        return false;
    }
    const auto from_standard_input = [](const series_source& s) { return s.is_file && s.text == "-"; };
    // A transient file of - together with --series-file - makes 2 and is refused, because the
    // first reader would leave nothing for the second.
    const auto reading_input = std::count_if(options.series.begin(), options.series.end(), from_standard_input) +
                               (options.source == "-" ? 1 : 0) + (options.observations == "-" ? 1 : 0);
    if (reading_input > 1) {
        error = "standard input (-) can be read once: as the transient file, one series file or the observations";
        return false;
    }
    return true;
}

// Takes the option `arguments[at]` names, with its value (the next
// argument when it needs one and has none joined).
bool take_option(std::span<const std::string> arguments, std::size_t& at, table_options& options,
                 std::vector<const known_option*>& given_options, std::string& error) {
    named_option option;
    if (!find_option(arguments[at], option, error)) return false;
    if (option.known->value == value_kind::required && !option.joined) {
        if (at + 1 >= arguments.size()) {
            error = "option " + option.name + " needs a value";
            return false;
        }
        // Whatever comes next is the value, even with a leading dash, so --from -5 and -o - work.
        // Advancing `at` keeps parse_options from reading the value again as an argument.
        option.value = arguments[++at];
    }
    if (!option.known->repeatable && given(given_options, option.known->long_name)) {
        error = "option " + option.name + " is given twice";
        return false;
    }
    given_options.push_back(option.known);
    return apply(option, options, error);
}

}  // namespace

bool apply_option(std::string_view name, const std::string& value, table_options& options,
                  std::vector<std::string>& given, std::string& error) {
    named_option option;
    option.name = name;
    option.known = option_named(name);
    if (option.known == nullptr || !name.starts_with("--")) {
        error = "unknown option " + std::string(name);
        return false;
    }
    if (option.known->value == value_kind::none && !value.empty()) {
        error = "option " + option.name + " takes no value";
        return false;
    }
    // There is no = to look for here, so an empty value stands for none: --list then acts as the
    // bare option, while apply refuses an empty --from.
    option.joined = !value.empty();
    option.value = value;
    if (!option.known->repeatable && std::find(given.begin(), given.end(), option.name) != given.end()) {
        error = "option " + option.name + " is given twice";
        return false;
    }
    given.push_back(option.name);
    return apply(option, options, error);
}

bool library_takes(library_call call, std::string_view name) {
    const known_option* const option = option_named(name);
    if (option == nullptr) return false;
    switch (call) {
    case library_call::read:
        return (option->uses & in_read) != 0;
    case library_call::summary:
        return (option->uses & in_summary) != 0;
    case library_call::observe:
        return (option->uses & in_observe) != 0;
    case library_call::steps:
        return (option->uses & in_steps) != 0;
    }
    return false;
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
    // One pass over the whole table for each group, so entries keep their table order under the
    // heading. The last group has no heading and is set off by the blank line alone.
    for (const auto& [group, heading] : groups) {
        text += "\n";
        if (!heading.empty()) text += std::string(heading) + "\n";
        for (const known_option& option : known_options()) {
            if (option.group == group) text += help_lines(option);
        }
    }
    return text;
}

bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error) {
    bool options_ended = false;
    bool have_source = false;
    std::vector<const known_option*> given_options;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // A lone - is too short to be an option and counts as a positional argument, which as the
        // transient file means standard input. After -- everything is positional, so a series may
        // begin with a dash.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            // The first is the transient file, the rest are series.
            if (have_source) {
                options.series.push_back(series_source{false, argument});
            } else {
                options.source = argument;
                have_source = true;
            }
        } else if (argument == "--") {
            options_ended = true;
        } else if (!take_option(arguments, at, options, given_options, error)) {
            return false;
        }
    }
    // Help and version need neither a transient file nor a series, so they skip the whole-line
    // rules. The loop has read every argument by now, so a wrong option beside --help still fails.
    if (options.help || options.version) return true;
    if (!have_source) {
        error = "no transient file given";
        return false;
    }
    return whole_line_fits(options, given_options, error);
}

}  // namespace korlix
