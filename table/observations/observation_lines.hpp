// The observations' values, one observation after the other in the file's
// order, from a second reading of its rows: each with its name (given or
// made), its simulated value (interpolated between its two records, or
// the nearest within the extrapolation limit; for a difference, the
// difference of two such), its observed value and its weight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "table/observations/observation_file.hpp"
#include "table/observations/observation_set.hpp"
#include "table/run/time_options.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

struct observation_line {
    observation_fields fields;
    std::string_view name;  // given or made, UTF-8
    std::size_t series = 0;
    std::uint32_t slot = 0;
    std::optional<double> simulated;  // for a difference, the difference
    std::optional<double> observed;
    double weight = 1;
};

// The reading: observations [next, end) of `set`, read from the file's
// `text`.
struct observation_lines {
    observation_reader reader;
    observation_set* set = nullptr;
    observation_namer* namer = nullptr;
    std::optional<double> limit;
    bool instructions = false;  // an infinite value counts as none
    std::size_t next = 0;
    std::size_t end = 0;
};

// Starts the reading of every observation of `lines.set`, from the input
// the set was read from before (so that it holds no error).
void start_observation_lines(observation_lines& lines, const observation_input& input);

// The next observation into `line`; false after the last.
bool next_observation_line(observation_lines& lines, observation_line& line);

// The limit on extrapolation, on the axis `axis`; none without --extrapolate.
std::optional<double> extrapolation_limit(const time_settings& times, time_point::axis axis);

}  // namespace korlix
