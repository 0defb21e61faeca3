/*
 * Stands between the scan and the next sink: a record's label is placed on the window's axis,
 * compared with the bounds, and the record is passed on or dropped. The two counters filled on the
 * way are what report_dropped_labels speaks of; records that merely lie outside the bounds are not
 * counted.
 */
#include "table/run/time_window.hpp"

#include "table/run/messages.hpp"

namespace korlix {

bool has_window(const time_settings& settings) { return settings.from || settings.to; }

std::optional<double> label_on_axis(const scan_record& record, time_point::axis axis, const calendar_start& start,
                                    std::uint64_t& unreadable, std::uint64_t& other_axis) {
    const std::optional<time_point> point = read_label(record.label, record.date_label);
    if (!point) {
        ++unreadable;
        return std::nullopt;
    }
    const std::optional<double> value = on_axis(*point, axis, start);
    if (!value) ++other_axis;
    return value;
}

bool take_windowed_record(void* context, const scan_record& record) {
    time_window& window = *static_cast<time_window*>(context);
    const time_settings& settings = *window.settings;
    // Needs has_window to be true: with neither bound given, settings.to would be read while
    // empty.
    const time_point::axis axis = settings.from ? settings.from->on : settings.to->on;
    const std::optional<double> at = label_on_axis(record, axis, settings.start, window.unreadable, window.other_axis);
    if (!at) return true;
    // Both bounds are inclusive: in a window from 10 to 20, labels 10 and 20 stay. The converted
    // bounds are used unchecked because read_time_settings refuses a pair that does not fit on one
    // axis.
    if (settings.from && *at < *on_axis(*settings.from, axis, settings.start)) return true;
    if (settings.to && *at > *on_axis(*settings.to, axis, settings.start)) return true;
    if (window.kept != nullptr) (*window.kept)[record.series] = 1;
    return window.next.take(window.next.context, record);
}

void report_dropped_labels(const time_window& window) {
    if (window.unreadable != 0) {
        say(std::to_string(window.unreadable) + " records dropped: their label is neither a model time nor a date");
    }
    if (window.other_axis != 0) {
        say(needs_start(std::to_string(window.other_axis) + " records dropped"));
    }
}

}  // namespace korlix
