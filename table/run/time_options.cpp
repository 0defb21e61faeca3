#include "table/run/time_options.hpp"

#include <cmath>
#include <utility>

#include "table/run/messages.hpp"

namespace korlix {

std::string needs_start(std::string_view what) {
    return std::string(what) +
           ": dates and model times cannot be compared without --start DATETIME (with --unit s, min, h or d), which "
           "places model time 0 on the calendar";
}

std::string time_value_problem(std::string_view option, const std::string& value) {
    if (option == "--start" && !read_date_time(value)) {
        return "--start takes a date and a time of day, such as 2024-05-01 or 2024-05-01T08:00, not " + in_quotes(value);
    }
    if (option == "--unit" && !read_unit(value)) return "--unit takes s, min, h or d, not " + in_quotes(value);
    if ((option == "--from" || option == "--to") && !read_time(value)) {
        return std::string(option) + " takes a model time or a date (2024-05-01 13:30), not " + in_quotes(value);
    }
    if (option == "--extrapolate") {
        const std::optional<double> limit = read_model_time(value);
        if (!limit || *limit < 0 || *limit != *limit) {
            return "--extrapolate takes a limit of zero or more (in --unit with --start; else model units, or days "
                   "for dates), not " + in_quotes(value);
        }
    }
    if (option == "--missing") {
        const std::optional<double> missing = read_model_time(value);
        if (!missing || !std::isfinite(*missing)) return "--missing takes a number, not " + in_quotes(value);
    }
    return {};
}

int read_time_settings(const table_options& options, time_settings& settings) {
    settings = time_settings{};
    const std::pair<const char*, const std::string*> given[] = {{"--start", &options.start},
                                                                {"--unit", &options.unit},
                                                                {"--from", &options.from},
                                                                {"--to", &options.to},
                                                                {"--extrapolate", &options.extrapolate}};
    for (const auto& [option, value] : given) {
        if (value->empty()) continue;
        if (std::string problem = time_value_problem(option, *value); !problem.empty()) return usage_error(problem);
    }
    if (!options.start.empty()) {
        settings.start.given = true;
        settings.start.start = *read_date_time(options.start);
    }
    if (!options.unit.empty()) {
        if (!settings.start.given) return usage_error("--unit goes with --start");
        settings.start.unit = *read_unit(options.unit);
    }
    if (!options.from.empty()) settings.from = read_time(options.from);
    if (!options.to.empty()) settings.to = read_time(options.to);
    if (settings.from && settings.to) {
        const std::optional<double> from = on_axis(*settings.from, settings.to->on, settings.start);
        if (!from) return usage_error(needs_start("--from and --to"));
        if (*from > settings.to->value) return usage_error("--from " + options.from + " lies after --to " + options.to);
    }
    if (!options.extrapolate.empty()) settings.extrapolate = *read_model_time(options.extrapolate);
    return table_done;
}

}  // namespace korlix
