// What a calibration round needs of the observations besides the table:
// each observation's group (given, or made from its series' data type),
// the fit's sums per group, and the control file's observation data, a
// line per observation. Observations are added in the file's order.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/observations/fit.hpp"
#include "table/observations/observation_lines.hpp"
#include "table/run/series.hpp"

namespace korlix {

// An observation group as the outputs write it, and its index among the
// fit's groups (SIZE_MAX until the fit needs it).
struct named_group {
    std::string name;
    std::size_t fit = SIZE_MAX;
};

struct fit_and_data {
    fit_groups* fit = nullptr;                // null: no fit asked for
    std::string* observation_data = nullptr;  // null: none asked for
    // Each series' made groups, plain and for a difference, made when first
    // needed; the groups given, by their text, and the one given last.
    // Files give a group mostly as the line before did. None moves.
    std::vector<std::array<named_group, 2>> made_groups;
    std::unordered_map<std::string, named_group> given_groups;
    std::string_view given_text;
    named_group* given_group = nullptr;
    // Group names longer than classic PEST takes, in the order they come.
    std::vector<std::string> long_groups;
};

// Adds an observation to the fit and the observation data, where asked
// for: `shown` is its simulated value as the table shows it (what a
// calibration program reads), `name` its name as the table writes it.
// Returns its group's name; null when neither is asked for.
const std::string* add_fit_and_data(fit_and_data& besides, const prepared_series& run, const observation_line& line,
                      std::string_view name, std::optional<double> shown);

// Says which groups have names longer than classic PEST takes (12
// characters; PEST++ takes 200), if any.
void report_long_groups(const message_sink& messages, const fit_and_data& besides);

}  // namespace korlix
