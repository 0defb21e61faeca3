// The observations of a run, gathered in one reading of their file: each
// observation's series (a series of the run by its name, or one written out
// as TYPE:NUMBER, added to the run), its time on the axis the run compares
// on, and its given name, checked. What is kept is small: the times of the
// observations ordered by series, then by time, room for the records around
// each, and for each observation its place in that order and where its
// fields lie in the file. The table is written in a second pass over the
// file's rows, which makes the names that are not given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/observations/observation_file.hpp"
#include "table/run/series_list.hpp"
#include "table/run/time_options.hpp"
#include "timeaxis/interpolation.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

// A value wanted of a series at a time is a request: an observation makes
// one, a difference two (its own and its reference's). The scan fills each
// request's bracket; the table is written observation by observation.
struct observation_set {
    // The spans view the set's own arrays: moved, never copied.
    observation_set() = default;
    observation_set(const observation_set&) = delete;
    observation_set& operator=(const observation_set&) = delete;
    observation_set(observation_set&&) = default;
    observation_set& operator=(observation_set&&) = default;

    // Given names need not fit the transient file's code page (a library's
    // caller, who gets them back as UTF-8); the programs write them in it.
    bool utf8_names = false;
    time_point::axis axis = time_point::axis::model;  // the calendar when an observation is a date
    std::size_t count = 0;     // observations
    std::size_t requests = 0;
    // By series, and one past the last: where its requests begin among all
    // of them, ordered by series, then by time (ties in the file's order).
    // A request's place in that order is its slot.
    std::vector<std::uint32_t> first_slot;
    // By slot: the request's time on the axis.
    std::span<double> times;
    // By slot: the records around the request, for the scan to fill;
    // untouched until then (each is written before it is read).
    std::span<bracket> brackets;
    // By observation, in the file's order: its request's slot, its
    // reference's slot (no_reference for a plain observation; empty when
    // the file has no differences), and its observed value (NaN when it
    // has none).
    std::span<std::uint32_t> slot;
    std::span<std::uint32_t> reference_slot;
    std::span<double> observed;
    // By observation, when the file has a weight column: its weight.
    std::span<double> weights;
    // By observation: where its fields lie in the file, for its second
    // reading.
    std::span<field_places> places;
    // What the spans view: an array each.
    std::vector<bracket> bracket_values;
    std::vector<double> time_values;
    std::vector<double> observed_values;
    std::vector<double> weight_values;
    std::vector<field_places> place_values;
    std::vector<std::uint32_t> slot_values;
    std::vector<std::uint32_t> reference_values;
    // The given names, lower case as names are compared, with their lines;
    // made names join them where two could meet (line 0).
    std::unordered_map<std::string, std::size_t> taken;
    std::size_t long_names = 0;  // given names longer than classic PEST takes
};

inline constexpr std::uint32_t no_reference = UINT32_MAX;

// The series of the request at `slot`.
std::size_t series_of_slot(const observation_set& set, std::uint32_t slot);

// Reads the observation file's `text` (`file` names it in messages) into
// `set` (of which only utf8_names is kept), adding the series it writes out
// to `series`. Returns table_done, or
// table_usage after a message naming the file, the line and what is wrong.
// Its requests are then in the file's order, their slots not yet given;
// `scratch` holds by request its series, with the bit for a date.
struct request_scratch {
    std::uint32_t series;
    std::uint32_t request;
    double time;
};
int read_observations(const message_sink& messages, const observation_input& input, const std::string& file,
                      const calendar_start& start, series_list& series, observation_set& set,
                      std::vector<request_scratch>& scratch);

// Then gives each request its slot, among the requests of its series
// (`series_count` of them, every one the set names), and moves its time
// there: the set as the scan wants it. `scratch` is read_observations'.
void order_observations(observation_set& set, std::size_t series_count, const calendar_start& start,
                        std::vector<request_scratch>& scratch);

// Names for the observations without one, made from their series' name and
// a count (w12_1, w12_2, ...), never a name given nor one made before.
struct observation_namer {
    std::vector<std::string> bases;  // by series
    std::vector<std::size_t> counts;
    bool look_up = false;  // whether a made name may be taken already
    std::array<char, 256> made;  // the name made last: a base of at most 181 characters, then the count
    std::size_t long_names = 0;  // made names longer than classic PEST takes
};

void start_naming(observation_namer& namer, const series_list& series, const observation_set& set);

// The name of an observation of `series`: `given`, or one made.
std::string_view observation_name(observation_namer& namer, observation_set& set, std::size_t series,
                                  std::string_view given);

}  // namespace korlix
