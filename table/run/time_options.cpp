/*
 * Checks the time options and fills time_settings in an order the later steps rely on: the start
 * and its unit first, then the window's bounds, which are compared with the help of that start,
 * then the extrapolation limit. The first wrong option ends the reading with a usage error and
 * leaves the settings partly filled.
 */
#include "table/run/time_options.hpp"

#include "table/run/messages.hpp"

namespace korlix {

std::string needs_start(std::string_view what) {
    return std::string(what) +
           ": dates and model times cannot be compared without --start DATETIME (with --unit s, min, h or d), which "
           "places model time 0 on the calendar";
}

int read_time_settings(const table_options& options, time_settings& settings) {
    settings = time_settings{};
    if (!options.start.empty()) {
        const std::optional<double> start = read_date_time(options.start);
        if (!start) return usage_error("--start takes a date and a time of day, such as 2024-05-01 or 2024-05-01T08:00, not " + in_quotes(options.start));
        settings.start.given = true;
        settings.start.start = *start;
    }
    if (!options.unit.empty()) {
        const std::optional<double> unit = read_unit(options.unit);
        if (!unit) return usage_error("--unit takes s, min, h or d, not " + in_quotes(options.unit));
        if (!settings.start.given) return usage_error("--unit goes with --start");
        settings.start.unit = *unit;
    }
    // The rows refer to the options and settings themselves, so the loop below stores each point
    // straight into settings.from or settings.to.
    const struct {
        const std::string& text;
        std::optional<time_point>& point;
        const char* name;
    } bounds[] = {{options.from, settings.from, "--from"}, {options.to, settings.to, "--to"}};
    for (const auto& bound : bounds) {
        if (bound.text.empty()) continue;
        bound.point = read_time(bound.text);
        if (!bound.point) {
            return usage_error(std::string(bound.name) + " takes a model time or a date (2024-05-01 13:30), not " +
                               in_quotes(bound.text));
        }
    }
    if (settings.from && settings.to) {
        // --from is put on the axis of --to before the two are compared; an empty result means one
        // is a date, the other a model time, and no start joins them. Equal bounds pass, as a
        // window of one moment.
        const std::optional<double> from = on_axis(*settings.from, settings.to->on, settings.start);
        if (!from) return usage_error(needs_start("--from and --to"));
        if (*from > settings.to->value) return usage_error("--from " + options.from + " lies after --to " + options.to);
    }
    if (!options.extrapolate.empty()) {
        const std::optional<double> limit = read_model_time(options.extrapolate);
        // NaN is not below 0, so only the comparison with itself catches it. Zero is accepted.
        if (!limit || *limit < 0 || *limit != *limit) {
            return usage_error("--extrapolate takes a limit of zero or more (in --unit with --start; else model units, or days for dates), not " +
                               in_quotes(options.extrapolate));
        }
        settings.extrapolate = *limit;
    }
    return table_done;
}

}  // namespace korlix
