// The options of the time axis, read and checked: --start and --unit (model
// times on the calendar), --from and --to (a window on the records), and
// --extrapolate (how far an observation may lie from the records).
#pragma once

#include <optional>
#include <string>

#include "table/run/messages.hpp"
#include "table/run/options.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

struct time_settings {
    calendar_start start;
    std::optional<time_point> from;
    std::optional<time_point> to;
    std::optional<double> extrapolate;  // in the axis' unit: model units, or days on the calendar
    std::string from_text;              // the window's ends as given, for messages; empty when open
    std::string to_text;
};

// What is wrong with the value of one of these options, or of --missing,
// on its own (the message, as a refusal words it); "" when it reads. The
// rules between options (--unit with --start, --from before --to) are
// read_time_settings'.
std::string time_value_problem(std::string_view option, const std::string& value);

// Reads the options. Returns table_done, or table_usage after a message.
int read_time_settings(const message_sink& messages, const table_options& options, time_settings& settings);

// The message for comparing a date with a model time without --start.
std::string needs_start(std::string_view what);

}  // namespace korlix
