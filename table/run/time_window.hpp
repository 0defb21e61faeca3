// --from and --to: a record sink that passes on only the records whose label
// lies in the window, on the window's axis. Records whose label does not
// read on it are dropped and counted.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/run/time_options.hpp"

namespace korlix {

struct time_window {
    const time_settings* settings = nullptr;
    record_sink next{};
    std::uint64_t unreadable = 0;  // labels that are no time
    std::uint64_t other_axis = 0;  // dates among model times, or the other way, without --start
    std::vector<char>* kept = nullptr;  // by series: set when a record of it lies inside
};

// True when a window is given.
bool has_window(const time_settings& settings);

// The point of a record's label on `axis`; empty when its label is no time
// (counted in `unreadable`) or lies on the other axis without a start
// (counted in `other_axis`).
std::optional<double> label_on_axis(const scan_record& record, time_point::axis axis, const calendar_start& start,
                                    std::uint64_t& unreadable, std::uint64_t& other_axis);

bool take_windowed_record(void* window, const scan_record& record);

// Says on standard error how many records the window dropped for their
// labels, if any.
void report_dropped_labels(const time_window& window);

}  // namespace korlix
