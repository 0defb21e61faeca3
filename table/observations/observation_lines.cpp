/*
 * Goes through an observation set a second time, in the file's order, and joins each row's text to
 * the values the scan left in its slots. The reader yields the fields while `next` picks the
 * matching entries of the set, so the two must advance together. Names are made as the rows pass,
 * from a count per series, so their numbers depend on that order.
 */
#include "table/observations/observation_lines.hpp"

#include <cmath>
#include <string>

#include "timeaxis/interpolation.hpp"

namespace korlix {

void start_observation_lines(observation_lines& lines, const observation_input& input) {
    std::string error;
    start_observations(lines.reader, input, error);  // read once before: no error now
    lines.end = lines.set->count;
}

bool next_observation_line(observation_lines& lines, observation_line& line) {
    const observation_set& set = *lines.set;
    if (lines.next == lines.end) return false;
    const std::size_t index = lines.next++;
    fields_at(lines.reader, set.places[index], line.fields);
    line.slot = set.slot[index];
    // Mostly the series of the line before.
    if (line.slot < set.first_slot[line.series] || line.slot >= set.first_slot[line.series + 1]) {
        // The series found stays in `line` for the next call, so a caller passes the same `line`
        // throughout, and never one left from a set with more series.
        line.series = series_of_slot(set, line.slot);
    }
    // A made name is a view into the namer's buffer, which the next made name overwrites.
    line.name = observation_name(*lines.namer, *lines.set, line.series, line.fields.name);
    line.simulated = value_between(set.brackets[line.slot], set.times[line.slot], lines.limit);
    if (!set.reference_slot.empty() && set.reference_slot[index] != no_reference && line.simulated) {
        // A difference has a value when both of its values have one.
        const std::uint32_t reference = set.reference_slot[index];
        const std::optional<double> subtracted = value_between(set.brackets[reference], set.times[reference], lines.limit);
        // With 12.5 at the observation's slot and 10 at the reference's, the value is 2.5.
        line.simulated = subtracted ? std::optional<double>(*line.simulated - *subtracted) : std::nullopt;
    }
    // Tested after the subtraction, since two infinite values can leave a NaN.
    if (line.simulated && (std::isnan(*line.simulated) || (lines.instructions && std::isinf(*line.simulated)))) {
        line.simulated.reset();
    }
    const double observed = set.observed[index];
    line.observed = std::isnan(observed) ? std::nullopt : std::optional<double>(observed);
    line.weight = set.weights.empty() ? 1 : set.weights[index];
    return true;
}

std::optional<double> extrapolation_limit(const time_settings& times, time_point::axis axis) {
    if (!times.extrapolate) return std::nullopt;
    return *times.extrapolate * limit_unit(axis, times.start);
}

}  // namespace korlix
