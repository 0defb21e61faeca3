/*
 * Feeds the records of the scan to the observation times, so that each request gets the records
 * around it. take_records sets up the axis, the window and one state per series, runs the scan
 * with take_observation_record as its sink, then reports what was odd and finishes each series.
 * The state is shared through observation_scan and changed without a lock, so records must arrive
 * one at a time.
 */
#include "table/observations/take_records.hpp"

#include <utility>

#include "table/run/files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_listed = 10;

}  // namespace

// Records in file order. A restart is judged on every record, and the
// window then keeps those inside it: a record whose time goes back to
// before the window erases every record kept inside it, one after the
// window erases none (all it could replace lie after the window too).
bool take_observation_record(void* context, const scan_record& record) {
    observation_scan& scan = *static_cast<observation_scan*>(context);
    observed_series& one = scan.series[record.series];
    const bool observed = !one.times.times.empty() && record.has_value;
    const bool windowed = scan.from || scan.to;
    // Without a window, a record that serves no observation has nothing to tell, and is dropped
    // before the cost of placing its time.
    if (!observed && !windowed) return true;
    const std::optional<double>& at = place_step(scan.placer, record);
    if (!at) {
        // Counted only for records an observation could use. An unreadable label leads to a
        // message, but one on the other axis makes take_records fail.
        if (observed) ++(scan.placer.why == step_placer::unplaced::unreadable ? scan.unreadable : one.other_axis);
        return true;
    }
    // Both bounds belong to the window: a record exactly at `from` or `to` is kept.
    const bool before = scan.from && *at < *scan.from;
    const bool after = scan.to && *at > *scan.to;
    // Set for records without a value or of unobserved series too, when there is a window.
    if (!before && !after) one.kept = true;
    if (!observed) return true;
    // Only a step strictly back counts, and last_time then follows it down: times 5, 3, 4 make one
    // restart, at 3. Records outside the window take part as well.
    if (*at < one.last_time) {
        ++scan.restarts;
        if (scan.restart_notes.size() < most_listed) {
            scan.restart_notes.push_back(restart_note{record.series, std::string(step_text(record))});
        }
    }
    one.last_time = *at;
    // With a window from 10, times 10, 12, 5, 11 lose 10 and 12 at the 5, and 11 starts afresh.
    if (before) {
        if (is_record(one.times.last)) clear_records(one.times);
    } else if (!after) {
        add_record(one.times, sample{*at, *record_value(record)});
    }
    return true;
}

int take_records(const message_sink& messages, const observation_settings& settings, const prepared_series& run, const observation_set& set, std::FILE* source, started_scan& started,
                 observation_scan& scan, scan_outcome& outcome, bool& read) {
    scan.axis = set.axis;
    scan.placer.axis = set.axis;
    scan.placer.start = &settings.times.start;
    // A bound that cannot be put on the observations' axis ends the run here, before the scan is
    // finished.
    for (const auto& [bound, into] : {std::pair{&settings.times.from, &scan.from}, std::pair{&settings.times.to, &scan.to}}) {
        if (!*bound) continue;
        *into = on_axis(**bound, scan.axis, settings.times.start);
        if (!*into) return usage_error(messages, needs_start("--from and --to against the observation times"));
    }
    scan.series.resize(series_count(run));
    for (std::size_t s = 0; s < series_count(run); ++s) {
        // first_slot needs one entry more than there are series. With 0, 2, 2, 5, the first series
        // has slots 0 and 1, the second none and the third 2 to 4. The brackets are filled in
        // place in the set's arrays, although `set` is const: a span's constness does not reach
        // what it views.
        const std::size_t first = set.first_slot[s];
        const std::size_t count = set.first_slot[s + 1] - first;
        start_observations(scan.series[s].times, set.times.subspan(first, count), set.brackets.subspan(first, count));
    }
    outcome = finish_scan(started, record_sink{take_observation_record, &scan});
    // A failed reading is told through `read` alone. The function goes on and can still return
    // table_done, so the caller has to look at both.
    read = transient_was_read(messages, source, settings.source, outcome.read_failure,
                              outcome.how == part_reading::changed);
    // The first series with such records ends the run. They lie on the axis the observations do
    // not use, hence "dated" when that axis is the model's.
    for (std::size_t s = 0; s < series_count(run); ++s) {
        if (scan.series[s].other_axis == 0) continue;
        const std::uint64_t count = scan.series[s].other_axis;
        const bool dated = scan.axis == time_point::axis::model;
        return usage_error(messages, needs_start(series_name(run.list, s) + ": " +
                                                 counted(count, dated ? "record is dated" : "record is at a model time",
                                                         dated ? "records are dated" : "records are at model times") +
                                                 ", the observations " +
                                                 (scan.axis == time_point::axis::model ? "at model times" : "dated")));
    }
    report_odd_times(messages, scan.placer);
    if (scan.unreadable != 0) {
        say(messages, counted(scan.unreadable, "record was", "records were") +
                          " not used: " + (scan.unreadable == 1 ? "its label is" : "their label is") +
                          " neither a model time nor a date");
    }
    for (const restart_note& note : scan.restart_notes) {
        say(messages, series_name(run.list, note.series) + ": the time goes back at the label " +
                          in_quotes(note.label) + " (a restart?); later records replace those at that time or after");
    }
    // Notes stop at most_listed while the count goes on: 13 restarts give ten messages and "and 3
    // more places".
    if (scan.restarts > scan.restart_notes.size()) {
        say(messages, "and " + counted(scan.restarts - scan.restart_notes.size(), "more place", "more places") +
                          " where the time goes back");
    }
    // Comes after the last record, and is not reached when a usage error returned above: the
    // brackets are then unfinished.
    for (observed_series& one : scan.series) finish_observations(one.times);
    return table_done;
}

}  // namespace korlix
