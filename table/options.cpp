#include "table/options.hpp"

#include <string_view>

namespace korlix {

namespace {

// An option's value: after '=' in the same argument, or the next argument.
bool take_value(std::span<const std::string> arguments, std::size_t& at, std::string_view option,
                std::string& value, std::string& error) {
    const std::string& argument = arguments[at];
    if (const std::size_t equals = argument.find('='); equals != std::string::npos && argument.starts_with("--")) {
        value = argument.substr(equals + 1);
        return true;
    }
    if (option == "-o" && argument.size() > 2) {
        value = argument.substr(2);
        return true;
    }
    if (at + 1 >= arguments.size()) {
        error = "option " + std::string(option) + " needs a value";
        return false;
    }
    value = arguments[++at];
    return true;
}

}  // namespace

bool parse_options(std::span<const std::string> arguments, table_options& options, std::string& error) {
    bool options_ended = false;
    bool have_source = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            // The first is the transient file, the rest are series.
            if (have_source) {
                options.series.push_back(series_source{false, argument});
            } else {
                options.source = argument;
                have_source = true;
            }
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        std::string value;
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "-V" || argument == "--version") {
            options.version = true;
        } else if (argument == "--no-header") {
            options.header = false;
        } else if (name == "-o" || argument.starts_with("-o") || name == "--output") {
            if (!take_value(arguments, at, name.starts_with("--") ? name : "-o", options.target, error)) return false;
        } else if (name == "--format") {
            if (!take_value(arguments, at, name, value, error)) return false;
            if (value == "wide") {
                options.format = table_format::wide;
            } else if (value == "long") {
                options.format = table_format::long_list;
            } else {
                error = "--format takes wide or long, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--each") {
            if (!take_value(arguments, at, name, options.each, error)) return false;
            if (options.each.empty()) {
                error = "--each needs a file name pattern";
                return false;
            }
        } else if (name == "--series-file") {
            if (!take_value(arguments, at, name, value, error)) return false;
            options.series.push_back(series_source{true, value});
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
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
    return true;
}

}  // namespace korlix
