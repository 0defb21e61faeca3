// Steps on the time axis, and --from and --to: a record sink that passes on
// only the records whose step lies in the window, on the window's axis.
// Records whose step does not read on it are dropped and counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/run/time_options.hpp"

namespace korlix {

// Places the steps of records on one axis, each step once: the records of a
// step share its place.
struct step_placer {
    time_point::axis axis = time_point::axis::model;
    const calendar_start* start = nullptr;
    enum class unplaced { no, unreadable, other_axis };
    std::uint64_t step = UINT64_MAX;  // the label pairs of the step placed last
    std::optional<double> at;         // its place
    unplaced why = unplaced::no;      // why it has none
    // Dated steps whose line holds text after the date that is no time of
    // day (they count as the date's midnight): how many, and the first.
    std::uint64_t odd_times = 0;
    std::string first_odd;
};

// The place of the record's step on the placer's axis; empty when its
// label is no time, or lies on the other axis without a start (`why`).
const std::optional<double>& place_step(step_placer& placer, const scan_record& record);

// Says on standard error which dated steps had a time of day that does not
// read, if any.
void report_odd_times(const message_sink& messages, const step_placer& placer);

struct time_window {
    const time_settings* settings = nullptr;
    record_sink next{};
    step_placer placer;
    std::uint64_t unreadable = 0;  // records whose label is no time
    std::uint64_t other_axis = 0;  // dates among model times, or the other way, without --start
    std::vector<char>* kept = nullptr;  // by series: set when a record of it lies inside
};

// True when a window is given.
bool has_window(const time_settings& settings);

// Sets the window up for `settings`, passing records on to `next`.
void start_time_window(time_window& window, const time_settings& settings, record_sink next);

bool take_windowed_record(void* window, const scan_record& record);

// Says on standard error how many records the window dropped for their
// labels, if any.
void report_dropped_labels(const message_sink& messages, const time_window& window);

}  // namespace korlix
