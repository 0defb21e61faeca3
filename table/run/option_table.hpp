// korlix-table's options, each defined once: its name and value, what it
// does to the options, the runs and library calls it goes with, and what
// --help says of it. The command line's parser and the library read them
// here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "table/run/options.hpp"

namespace korlix {

// `optional`: a value only after '=' (--list, --list=csv).
enum class value_kind { none, required, optional };

// Where --help lists an option.
enum class option_group { tables, time, observations, list, program };

// Where an option goes: korlix-table's runs, and the library's calls. An
// option given to a run that does not take it is refused.
enum option_use : unsigned {
    in_tables = 1u << 0,        // wide and long tables, workbooks
    in_each = 1u << 1,          // --each
    in_observations = 1u << 2,  // --observations
    in_list = 1u << 3,          // --list
    in_read = 1u << 4,          // korlix_read
    in_summary = 1u << 5,       // korlix_summarize
    in_observe = 1u << 6,       // korlix_observe
    in_steps = 1u << 7,         // korlix_steps
    in_runs = in_tables | in_each | in_observations | in_list,
};

// What an option does to the options: false, with `error` set, for a value
// it does not take. `joined`: the value came after '='.
using option_effect = bool (*)(const std::string& value, bool joined, table_options& options, std::string& error);

// An option, defined once: what the parser takes, what it does, where it
// goes and what --help says.
struct known_option {
    std::string_view long_name;  // with its dashes
    char short_name;             // 0: none
    value_kind value;
    bool repeatable;
    option_group group;
    option_effect effect;
    unsigned uses;               // option_use
    std::string_view shown;      // as --help shows it, with its value
    std::string_view help;
};

// Every option, in the order --help lists them within their groups.
std::span<const known_option> known_options();

// The option of the long name `long_name` ("--from"); null for none.
const known_option* option_named(std::string_view long_name);

}  // namespace korlix
