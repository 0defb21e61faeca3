/*
 * Turns the command line into a table_options, or into one error message for the user. The
 * parse_options loop sorts arguments into operands and options; each option is looked up in the
 * specs table by find_option, given its value, checked for repetition and then stored by apply.
 * Checks that need the whole command line, such as options that exclude each other, wait until the
 * loop is done. The first failure stops the parse and returns false, leaving in the caller's
 * options whatever was stored before it.
 */
#include "table/options.hpp"

#include <algorithm>
#include <string_view>

namespace korlix {

namespace {

enum class option_id { help, version, output, format, each, series_file, no_header };

enum class value_kind { none, required };

struct option_spec {
    option_id id;
    std::string_view long_name;  // with its dashes
    char short_name;             // 0: none
    value_kind value;
    // Flags may repeat because setting them again changes nothing, and --series-file because each
    // use appends; for the others a second value would silently replace the first.
    bool repeatable;
};

// A new option needs an entry here and a case in apply; the parsing loop reads its rules from this
// table.
constexpr option_spec specs[] = {
    {option_id::help, "--help", 'h', value_kind::none, true},
    {option_id::version, "--version", 'V', value_kind::none, true},
    {option_id::output, "--output", 'o', value_kind::required, false},
    {option_id::format, "--format", 0, value_kind::required, false},
    {option_id::each, "--each", 0, value_kind::required, false},
    {option_id::series_file, "--series-file", 0, value_kind::required, true},
    {option_id::no_header, "--no-header", 0, value_kind::none, true},
};

// The option an argument names, and its value when it is joined to it.
struct named_option {
    const option_spec* spec = nullptr;
    std::string name;  // as the user wrote it, for messages
    // Tells "--output=" (joined, empty value) from "--output" (value still to be taken from the
    // next argument).
    bool joined = false;
    std::string value;
};

// Expects an argument of at least two characters that starts with a dash and is not "--", as the
// caller ensures; argument[1] relies on it. On success found.spec points into the static table, so
// it stays valid.
bool find_option(const std::string& argument, named_option& found, std::string& error) {
    if (argument.starts_with("--")) {
        const std::size_t equals = argument.find('=');
        // Without an equals sign the count is npos, so the whole argument becomes the name. Only
        // the first sign splits: "--output=a=b" gives the value "a=b".
        found.name = argument.substr(0, equals);
        found.joined = equals != std::string::npos;
        if (found.joined) found.value = argument.substr(equals + 1);
        for (const option_spec& spec : specs) {
            if (spec.long_name == found.name) found.spec = &spec;
        }
    } else {
        found.name = argument.substr(0, 2);
        for (const option_spec& spec : specs) {
            if (spec.short_name != 0 && spec.short_name == argument[1]) found.spec = &spec;
        }
        if (found.spec != nullptr && argument.size() > 2) {
            // -oFILE; a flag takes nothing after its letter.
            if (found.spec->value == value_kind::none) found.spec = nullptr, found.name = argument;
            found.joined = true;
            found.value = argument.substr(2);
        }
    }
    if (found.spec == nullptr) {
        error = "unknown option " + found.name;
        return false;
    }
    // Only long flags such as "--help=x" get here; a short one like "-hx" has already been refused
    // as unknown.
    if (found.spec->value == value_kind::none && found.joined) {
        error = "option " + found.name + " takes no value";
        return false;
    }
    return true;
}

bool apply(const named_option& option, table_options& options, std::string& error) {
    const std::string& value = option.value;
    const bool needs_text = option.spec->value == value_kind::required;
    // Catches both "--output=" and a separate empty argument, so an empty target or each can later
    // mean that the option was not given.
    if (needs_text && value.empty()) {
        error = "option " + option.name + " needs a value, not an empty text";
        return false;
    }
    switch (option.spec->id) {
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
        } else {
            error = "--format takes wide or long, not \"" + value + "\"";
            return false;
        }
        // Recorded apart from the format itself, so that even an explicit "--format wide" can be
        // refused beside --each.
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
    }
    return true;
}

}  // namespace

bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error) {
    bool options_ended = false;
    // A flag of its own, since an empty argument also counts as the transient file and
    // source.empty() could not show that.
    bool have_source = false;
    std::vector<option_id> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // A lone "-" is too short to be an option, so it passes as an operand, meaning standard
        // input when it is the transient file.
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
        if (option.spec->value == value_kind::required && !option.joined) {
            if (at + 1 >= arguments.size()) {
                error = "option " + option.name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "-o --help" sets the target to
            // "--help". Advancing the index keeps the loop from reading it again.
            option.value = arguments[++at];
        }
        // Compares ids rather than spellings, so "-o a --output b" counts as given twice.
        if (!option.spec->repeatable && std::find(given.begin(), given.end(), option.spec->id) != given.end()) {
            error = "option " + option.name + " is given twice";
            return false;
        }
        given.push_back(option.spec->id);
        if (!apply(option, options, error)) return false;
    }
    // Help and version need no operands, so they skip the checks below; errors met in the loop
    // still come first, even after "--help".
    if (options.help || options.version) return true;
    if (!have_source) {
        error = "no transient file given";
        return false;
    }
    if (options.series.empty()) {
        error = "no series given";
        return false;
    }
    if (!options.each.empty() && !options.target.empty()) {
        error = "--each writes one file per series; it takes no -o";
        return false;
    }
    if (!options.each.empty() && options.format_given) {
        error = "--each writes korlix's own files; it takes no --format";
        return false;
    }
    // A series given directly as the text "-" is not counted, because only files are read from
    // standard input.
    const auto from_standard_input = [](const series_source& s) { return s.is_file && s.text == "-"; };
    const auto reading_input = std::count_if(options.series.begin(), options.series.end(), from_standard_input);
    // For "- --series-file -" the sum is 1 + 1 = 2, which is refused: the first reader would leave
    // nothing for the second.
    if (reading_input + (options.source == "-" ? 1 : 0) > 1) {
        error = "standard input (-) can be read once: as the transient file or as one series file";
        return false;
    }
    return true;
}

}  // namespace korlix
