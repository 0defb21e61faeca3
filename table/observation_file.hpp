// Observation files: the measurements a model is held against.
//
// CSV with a header line; columns by name, in any order, others ignored:
// series (required), time (required), observed, name. Or a site sample file
// (.smp): "site date time value" per line, separated by white space, date
// DD/MM/YYYY, time HH:MM:SS, no header; the site is the series.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/options.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

struct observation {
    std::size_t line = 0;
    std::string name;           // as given; empty when none
    std::string series;         // as given
    std::string time_text;      // as given
    time_point time;
    std::string observed_text;  // as given; empty when none
    std::optional<double> observed;
};

// False, with `error` naming the line and what is wrong, when the text is
// not an observation file of that form.
bool parse_observation_csv(std::string_view text, std::vector<observation>& observations, std::string& error);
bool parse_observation_smp(std::string_view text, std::vector<observation>& observations, std::string& error);

// Reads --observations (standard input for "-") in its form. Returns
// table_done, or the exit status after a message naming the file.
int read_observations(const table_options& options, std::vector<observation>& observations);

}  // namespace korlix
