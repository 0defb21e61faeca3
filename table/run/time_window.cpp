/*
 * A filter between the scan and the next sink that passes on only records inside the time window.
 * start_time_window ties it to the settings and the next sink, take_windowed_record then handles
 * one record at a time, and report_dropped_labels tells at the end what was counted. The
 * step_placer they share remembers the last step's time, so the records of one step have their
 * label read once.
 */
#include "table/run/time_window.hpp"

#include "table/run/messages.hpp"

namespace korlix {

// The returned reference is to `placer.at`, which the next step overwrites. An empty result has
// its cause in `placer.why`.
const std::optional<double>& place_step(step_placer& placer, const scan_record& record) {
    if (record.label_pairs == placer.step) return placer.at;
    placer.step = record.label_pairs;
    placer.at.reset();
    bool odd = false;
    const std::optional<time_point> point = read_step_time(step_text(record), record.date_label, &odd);
    // Reached once for a run of records with the same label_pairs, so this counts steps, not
    // records; only the first text is kept.
    if (odd && placer.odd_times++ == 0) placer.first_odd = step_text(record);
    if (!point) {
        placer.why = step_placer::unplaced::unreadable;
        return placer.at;
    }
    placer.at = on_axis(*point, placer.axis, *placer.start);
    placer.why = placer.at ? step_placer::unplaced::no : step_placer::unplaced::other_axis;
    return placer.at;
}

void report_odd_times(const message_sink& messages, const step_placer& placer) {
    if (placer.odd_times == 0) return;
    say(messages,
        "the date line " + in_quotes(placer.first_odd) +
            " holds no time of day that reads (HH:MM or HH:MM:SS after the date): the step has no time, and a "
            "time window or the observations leave its records out" +
            (placer.odd_times > 1 ? ", and so do " + counted(placer.odd_times - 1, "more such step", "more such steps")
                                  : std::string()));
}

bool has_window(const time_settings& settings) { return settings.from || settings.to; }

// Call only when has_window is true: without --from, the axis is read from `to` unchecked. The
// window keeps pointers to `settings`, which must outlive it.
void start_time_window(time_window& window, const time_settings& settings, record_sink next) {
    window.settings = &settings;
    window.next = next;
    window.placer.axis = settings.from ? settings.from->on : settings.to->on;
    window.placer.start = &settings.start;
}

bool take_windowed_record(void* context, const scan_record& record) {
    time_window& window = *static_cast<time_window*>(context);
    const time_settings& settings = *window.settings;
    const time_point::axis axis = window.placer.axis;
    const std::optional<double>& at = place_step(window.placer, record);
    if (!at) {
        ++(window.placer.why == step_placer::unplaced::unreadable ? window.unreadable : window.other_axis);
        // A record that is left out returns true; only the next sink's own answer can be false.
        return true;
    }
    // Both ends belong to the window. The dereferences rely on read_time_settings having refused
    // two ends that cannot share an axis.
    if (settings.from && *at < *on_axis(*settings.from, axis, settings.start)) return true;
    if (settings.to && *at > *on_axis(*settings.to, axis, settings.start)) return true;
    // Marked only for records within the window, so a series whose records all fall outside stays
    // unmarked.
    if (window.kept != nullptr) (*window.kept)[record.series] = 1;
    return window.next.take(window.next.context, record);
}

void report_dropped_labels(const message_sink& messages, const time_window& window) {
    report_odd_times(messages, window.placer);
    if (window.unreadable != 0) {
        say(messages, counted(window.unreadable, "record", "records") +
                          " dropped: " + (window.unreadable == 1 ? "its label is" : "their label is") +
                          " neither a model time nor a date");
    }
    if (window.other_axis != 0) {
        say(messages, needs_start(counted(window.other_axis, "record", "records") + " dropped"));
    }
}

}  // namespace korlix
