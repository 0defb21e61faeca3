// The observations of a run, gathered in one reading of their file: each
// observation's series (a series of the run by its name, or one written out
// as TYPE:NUMBER, added to the run), its time on the axis the run compares
// on, and its given name, checked. What is kept is small: the times of the
// observations ordered by series, then by time, room for the records around
// each, and for each observation its place in that order. The table is
// written in a second reading of the file, which makes the names that are
// not given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_block.hpp"
#include "table/run/series_list.hpp"
#include "table/run/time_options.hpp"
#include "timeaxis/interpolation.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

struct observation_set {
    time_point::axis axis = time_point::axis::model;  // the calendar when an observation is a date
    std::size_t count = 0;
    // By series, and one past the last: where its observations begin among
    // all of them, ordered by series, then by time (ties in the file's
    // order). An observation's place in that order is its slot.
    std::vector<std::uint32_t> first_slot;
    // By slot: the observation's time on the axis.
    std::span<double> times;
    // By slot: the records around the observation, for the scan to fill;
    // untouched until then (each is written before it is read).
    std::span<bracket> brackets;
    // By observation, in the file's order: its slot, and its observed value
    // (NaN when it has none).
    std::span<std::uint32_t> slot;
    std::span<double> observed;
    large_block memory;  // where the four above lie, unless they lie in the room given
    // The given names, lower case as names are compared, with their lines;
    // made names join them where two could meet (line 0).
    std::unordered_map<std::string, std::size_t> taken;
    std::size_t long_names = 0;  // given names longer than classic PEST takes
};

// The series of the observation at `slot`.
std::size_t series_of_slot(const observation_set& set, std::uint32_t slot);

// Room to leave after an observation file's text of `bytes`, for the
// observations it likely holds: a set then lies in the same memory.
std::size_t observation_room(std::size_t bytes);

// Reads the observation file's `text` (`file` names it in messages),
// adding the series it writes out to `series`. The set lies in `room` (which
// must outlive it) when the observations fit there. Returns table_done, or
// table_usage after a message naming the file, the line and what is wrong.
int gather_observations(std::string_view text, std::span<std::byte> room, bool site_samples, const std::string& file,
                        const calendar_start& start, series_list& series, observation_set& set);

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
