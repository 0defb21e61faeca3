// Values of a series at observation times, from its records as they come in
// file order, in memory that grows with the observations, not with the
// records.
//
// Records count in file order. A record at the time of the one before it
// replaces that one; a record whose time goes back (a restarted simulation)
// replaces every record at its time or after. An observation at the time of
// a record takes that record's value; between two records, the straight line
// between the last record before it and the first after it; before the first
// or after the last record, the nearest record's value when it lies within
// the extrapolation limit, and no value otherwise.
//
// Only two records matter for an observation: the last at or before its
// time and the first at or after it. Records come in ascending time, so
// each observation is settled once a record at or after its time arrives;
// a record that goes back to time t unsettles exactly the observations whose
// right record lay at or after t: for those before t the new record is the
// new right one, for those at or after t the new record is the left one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <optional>
#include <span>

namespace korlix {

// A record: its time on the axis (never NaN) and its value.
struct sample {
    double time;
    double value;
};

// No record: a NaN time, so that an observation's bracket takes no more
// room than its two records (a run may hold a million observations).
inline constexpr sample no_record{std::numeric_limits<double>::quiet_NaN(), 0};

inline bool is_record(const sample& s) noexcept { return s.time == s.time; }

// The two records an observation lies between (no_record for none). Left
// uninitialised where it is made: a large array of them touches no memory
// before it is filled.
struct bracket {
    sample before;  // the last record at or before its time
    sample after;   // the first record at or after it
};

// The observations of one series, in memory that belongs to the caller.
struct observation_times {
    std::span<const double> times;  // ascending
    std::span<bracket> brackets;    // by the same index; each written before it is read
    std::size_t settled = 0;        // observations [0, settled) have their right record
    sample last = no_record;        // the latest record kept
    std::uint64_t time_went_back = 0;  // records whose time went back
};

// Observations at `times`, which must be ascending, their brackets to go
// into `brackets` (as many): what they hold before does not matter.
void start_observations(observation_times& series, std::span<const double> times, std::span<bracket> brackets);

// A record of the series. Returns true when its time went back (a restart),
// false otherwise (also when it replaces a record at the same time).
bool add_record(observation_times& series, sample record);

// Forgets every record kept so far, as a restart to a time before a window
// erases all the records inside it: the observations wait for the records
// still to come.
void clear_records(observation_times& series);

// Settles what is left once the records are all in: the observations after
// the last record.
void finish_observations(observation_times& series);

// The value at an observation, with `limit` the extrapolation limit (none:
// no extrapolation). Inline: an optional double returned from a call
// comes back through memory, which costs more than the interpolation.
inline std::optional<double> value_between(const bracket& around, double time, std::optional<double> limit) noexcept {
    const bool before = is_record(around.before);
    const bool after = is_record(around.after);
    if (before && after) {
        const sample& a = around.before;
        const sample& b = around.after;
        if (a.time == b.time || time == a.time) return a.value;
        if (time == b.time) return b.value;
        return a.value + (b.value - a.value) * ((time - a.time) / (b.time - a.time));
    }
    if (!(before || after)) return std::nullopt;
    // Without a limit, no distance is within it. A distance equal to the
    // limit is within it, up to the rounding of the times on the axis (a
    // date beyond the years whose microseconds a double holds whole, or a
    // model time moved to the calendar, rounds).
    const double most = limit.value_or(-1);
    const sample& nearest = before ? around.before : around.after;
    const double rounding = 4 * std::numeric_limits<double>::epsilon() *
                            std::max({std::fabs(time), std::fabs(nearest.time), std::fabs(most)});
    if (!(std::fabs(time - nearest.time) <= most + rounding)) return std::nullopt;
    return nearest.value;
}

}  // namespace korlix
