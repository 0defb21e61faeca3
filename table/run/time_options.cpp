/*
 * Checks the time options and turns them into time_settings. time_value_problem judges one value
 * by itself; read_time_settings runs it over the values given, and only then reads them for use
 * and applies the rules between options. The transient file is opened only for "--start first",
 * whose date comes from first_dated_step. The start has to be settled before the window's ends are
 * compared, because it is what lets a date and a model time be put on one axis.
 */
#include "table/run/time_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "extract/extract_series.hpp"
#include "extract/line_reader.hpp"
#include "extract/transient_format.hpp"
#include "platform/open_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

// `what` becomes the subject before the colon, so callers pass either option names or a count of
// dropped records.
std::string needs_start(std::string_view what) {
    return std::string(what) +
           ": dates and model times cannot be compared without --start DATETIME (with --unit s, min, h or d), which "
           "places model time 0 on the calendar";
}

namespace {

// Fits read_transient to the callback that byte_source takes. The cap of 65536 bytes a call keeps
// the search for an early date from pulling in much more of a large file than it needs.
std::size_t read_some(void* file, char* into, std::size_t most) {
    return read_transient(static_cast<std::FILE*>(file), into, std::min<std::size_t>(most, 64 * 1024));
}

// The calendar time of the transient file's first dated step, read as the
// scan reads it: the second line of its first DATUM pair after the header.
// Reads no further than that pair (the whole file when it has none).
// Returns table_done, or the exit status after a message.
int first_dated_step(const message_sink& messages, const std::string& source, double& start) {
    const std::string name = "--start first: the transient file " + in_brackets(source);
    if (source == "-") {
        return usage_error(
            messages, "--start first reads the transient file's first dated step: it takes a file, not standard input");
    }
    std::FILE* const file = open_source(path_from_argument(source));
    if (file == nullptr) {
        return file_error(messages, "cannot open the transient file " + in_brackets(source) + ": " + failure_reason());
    }
    // The reader lives on the heap and its storage is not zeroed first; start_reading must run
    // before the first next_line.
    const auto reader = std::make_unique_for_overwrite<line_reader>();
    start_reading(*reader, byte_source{read_some, file});
    std::string_view line;
    int header = 0;
    bool dated = false;
    std::string date_line;
    while (next_line(*reader, line)) {
        // Header lines are counted off before the keyword test, so one that happens to begin with
        // the keyword is not taken for a step.
        if (header < header_lines) {
            ++header;
            continue;
        }
        if (!begins_with_keyword(line, date_keyword, date_keyword.size())) continue;
        // False when the file ends right after the keyword line, which is then reported like a
        // file without a dated step.
        dated = next_line(*reader, line);
        date_line = trimmed_end(text_of(line));
        break;
    }
    // The loop's exits all come through here, so the file is closed once, before the results are
    // judged. `date_line` is a copy of its own and stays usable.
    std::fclose(file);
    if (!dated) return file_error(messages, name + " has no dated step (no DATUM line and its date)");
    const std::optional<time_point> point = read_step_time(date_line, true);
    if (!point) {
        return file_error(messages, name + ": its first date line " + in_quotes(date_line) + " is no date and time");
    }
    start = point->value;
    return table_done;
}

}  // namespace

// Options without a rule here give "", as a good value does. The word "first" passes for --start
// without a look at the file.
std::string time_value_problem(std::string_view option, const std::string& value) {
    if (option == "--start" && value != "first" && !read_date_time(value)) {
        return "--start takes a date and a time of day, such as 2024-05-01 or 2024-05-01T08:00, or first (the first dated step), not " + in_quotes(value);
    }
    if (option == "--unit" && !read_unit(value)) return "--unit takes s, min, h or d, not " + in_quotes(value);
    if ((option == "--from" || option == "--to") && !read_time(value)) {
        return std::string(option) + " takes a model time or a date (2024-05-01 13:30), not " + in_quotes(value);
    }
    if (option == "--extrapolate") {
        const std::optional<double> limit = read_model_time(value);
        // The last test is true only for NaN, which `< 0` lets by. Infinity is not refused here,
        // unlike for --missing below.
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

int read_time_settings(const message_sink& messages, const table_options& options, time_settings& settings) {
    settings = time_settings{};
    const std::pair<const char*, const std::string*> given[] = {{"--start", &options.start},
                                                                {"--unit", &options.unit},
                                                                {"--from", &options.from},
                                                                {"--to", &options.to},
                                                                {"--extrapolate", &options.extrapolate}};
    // An empty text means the option was not given. Past this loop the given values are known to
    // read, which is why the optionals further down are dereferenced without a test.
    for (const auto& [option, value] : given) {
        if (value->empty()) continue;
        if (std::string problem = time_value_problem(option, *value); !problem.empty()) {
            return usage_error(messages, problem);
        }
    }
    // "first" has to be taken before the general case: it is no date, and read_date_time would
    // have no value to dereference.
    if (options.start == "first") {
        settings.start.given = true;
        if (const int status = first_dated_step(messages, options.source, settings.start.start); status != table_done) {
            return status;
        }
    } else if (!options.start.empty()) {
        settings.start.given = true;
        settings.start.start = *read_date_time(options.start);
    }
    if (!options.unit.empty()) {
        // Tested after --start has been handled, as it relies on `given` being set by then.
        if (!settings.start.given) return usage_error(messages, "--unit goes with --start");
        settings.start.unit = *read_unit(options.unit);
    }
    if (!options.from.empty()) settings.from = read_time(options.from);
    if (!options.to.empty()) settings.to = read_time(options.to);
    settings.from_text = options.from;
    settings.to_text = options.to;
    // The start of the window is moved to the axis of its end. With --start 2024-05-01 --unit h,
    // --from 2024-05-03 and --to 24 compare as 48 and 24, and are refused. Equal ends are allowed
    // and leave a window of one moment. With one end open there is nothing to compare.
    if (settings.from && settings.to) {
        const std::optional<double> from = on_axis(*settings.from, settings.to->on, settings.start);
        if (!from) return usage_error(messages, needs_start("--from and --to"));
        if (*from > settings.to->value) {
            return usage_error(messages, "--from " + options.from + " lies after --to " + options.to);
        }
    }
    if (!options.extrapolate.empty()) settings.extrapolate = *read_model_time(options.extrapolate);
    return table_done;
}

}  // namespace korlix
