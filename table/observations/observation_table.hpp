// The observation table, a line per observation in the observation file's
// order: name, series, time, simulated, observed and residual (for a file
// with differences also the reference's series and time), and what comes
// with its lines: the instruction file that reads each simulated value,
// the observations that have none, the fit and the observation data.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "table/observations/fit_and_data.hpp"
#include "table/observations/observation_lines.hpp"
#include "table/output/value_text.hpp"
#include "table/run/options.hpp"
#include "table/run/series.hpp"

namespace korlix {

// The observations without a simulated value, for the message.
struct without_value {
    std::size_t count = 0;
    std::vector<std::string> first;  // the names of the first few
};

// "w7_1, w7_2 and 3 more".
std::string listed(const without_value& without);

// Counts the observation `name` as one without a simulated value.
void note_without_value(without_value& without, std::string_view name);

struct observation_table {
    observation_lines lines;
    observation_namer namer;
    fit_and_data besides;
    value_writer values;               // the simulated values' text
    // The residuals' text: what six decimals hide of them is not said, a
    // small residual being a good fit, which they show.
    value_writer residuals;
    bool write_instructions = false;
    std::string instructions;          // the instruction file's text
    std::string observation_data;
    without_value without;
    bool code_page_names = true;            // given names as the code page writes them (a file's)
    std::vector<std::string> series_cells;  // each series' cell, made when first needed
    std::string name_bytes;
};

// Sets the table up for every observation of `set`, read again from the
// `input` it was read from; with a fit when `fit` is given.
void start_observation_table(observation_table& table, observation_set& set, const observation_namer& namer,
                             const observation_input& input, const table_options& options,
                             std::optional<double> limit, fit_groups* fit);

// The name of the observation on `line` as the outputs write it (a given
// one in the transient file's encoding).
std::string_view written_name(observation_table& table, const observation_line& line);

// Writes the table, its header as asked, to `out`; the instruction file's
// text, the fit and the observation data meanwhile. False when a write
// failed.
bool write_observation_table(observation_table& table, const prepared_series& run, const table_options& options,
                             std::FILE* out);

}  // namespace korlix
