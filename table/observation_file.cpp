/*
 * Turns the text of an observation file into a list of observations, from CSV rows whose columns
 * are found by header name or from site sample lines of four words. read_observations loads the
 * text, picks one of the two parsers and puts the file's name before the parser's error. Both
 * parsers stop at the first bad line, and both keep the time and the observed value as text beside
 * what was read from them, so that later messages and output can repeat them as given.
 */
#include "table/observation_file.hpp"

#include <algorithm>

#include "extract/number_rules.hpp"
#include "table/csv_reader.hpp"
#include "table/messages.hpp"
#include "table/text_file.hpp"

namespace korlix {

namespace {

// The result is a view into the argument's characters, so it must not outlive them. Text of
// nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// Changes the letters A to Z alone, whatever the locale; the bytes of other UTF-8 characters pass
// through as they are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// An empty text is no error: `observed` stays unset, and the observation has a time but no
// measurement.
bool read_observed(observation& one, std::string& error) {
    if (one.observed_text.empty()) return true;
    one.observed = read_model_time(one.observed_text);
    if (one.observed) return true;
    error = at_line(one.line) + "the observed value " + in_quotes(one.observed_text) + " is not a number";
    return false;
}

bool read_time_of(observation& one, std::string& error) {
    const std::optional<time_point> time = read_time(one.time_text);
    if (!time) {
        error = at_line(one.line) + "the time " + in_quotes(one.time_text) +
                " is neither a model time nor a date (2024-05-01, 2024-05-01 13:30, 01.05.2024, 01/05/2024)";
        return false;
    }
    one.time = *time;
    return true;
}

}  // namespace

bool parse_observation_csv(std::string_view text, std::vector<observation>& observations, std::string& error) {
    csv_cursor cursor{text};
    std::vector<std::string> header;
    std::size_t header_line = 0;
    // False means the end of the text or a broken row; an empty `error` tells that it was the end.
    if (!next_csv_row(cursor, header, header_line, error)) {
        if (error.empty()) error = "it holds no header line (series,time,observed,name)";
        return false;
    }
    // Case and surrounding white space do not count, so " Series " matches "series". When a name
    // appears twice, the first column is taken; -1 stands for no such column.
    const auto column = [&](std::string_view name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (lower(std::string(trimmed(header[i]))) == name) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    };
    const std::ptrdiff_t series = column("series");
    const std::ptrdiff_t time = column("time");
    const std::ptrdiff_t observed = column("observed");
    const std::ptrdiff_t name = column("name");
    if (series < 0 || time < 0) {
        error = at_line(header_line) + "the header names no " + std::string(series < 0 ? "series" : "time") +
                " column (it needs series and time; observed and name may follow)";
        return false;
    }
    // Trailing columns may be missing (spreadsheets drop empty cells at the
    // end of a line), but not series and time.
    const auto needed = static_cast<std::size_t>(std::max(series, time)) + 1;
    observations.clear();
    observations.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::vector<std::string> fields;
    std::size_t line = 0;
    while (next_csv_row(cursor, fields, line, error)) {
        // An absent column (-1) and a row too short for the column both give an empty view. The
        // view points into `fields`, which the next row overwrites, so the observation takes
        // copies.
        const auto field = [&](std::ptrdiff_t index) {
            return index >= 0 && static_cast<std::size_t>(index) < fields.size()
                       ? trimmed(fields[static_cast<std::size_t>(index)])
                       : std::string_view();
        };
        // With series in column 0 and time in column 1, two fields are enough and the observed
        // value and name are left empty. With time in column 3, four are needed.
        if (fields.size() < needed) {
            error = at_line(line) + "too few fields (" + std::to_string(fields.size()) + ")";
            return false;
        }
        observation one;
        one.line = line;
        one.series = field(series);
        one.time_text = field(time);
        one.observed_text = field(observed);
        one.name = field(name);
        if (one.series.empty()) {
            error = at_line(line) + "no series";
            return false;
        }
        if (!read_time_of(one, error) || !read_observed(one, error)) return false;
        observations.push_back(std::move(one));
    }
    // The loop also ends on a row that could not be read; then `error` is set and the rows before
    // it do not count as success.
    return error.empty();
}

bool parse_observation_smp(std::string_view text, std::vector<observation>& observations, std::string& error) {
    observations.clear();
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a newline `end` is npos, and substr then takes all that is left, so a last line
        // without a line end is read too.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank lines are counted before they are skipped, so that the line numbers in messages
        // match the file.
        ++line_number;
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            while (at < line.size() && is_white_space(line[at])) ++at;
            const std::size_t start = at;
            while (at < line.size() && !is_white_space(line[at])) ++at;
            // White space at the end of a line leaves an empty last word, which is dropped here.
            if (at > start) words.emplace_back(line.substr(start, at - start));
        }
        if (words.empty()) continue;
        if (words.size() != 4) {
            error = at_line(line_number) + "a site sample line holds four fields (site date time value), not " +
                    std::to_string(words.size());
            return false;
        }
        observation one;
        one.line = line_number;
        one.series = words[0];
        one.time_text = words[1] + " " + words[2];
        one.observed_text = words[3];
        // The lengths are tested before the character at index 2 is read. This also refuses forms
        // that read_time takes elsewhere: 01.05.2024 has ten characters but no slash at index 2.
        if (words[1].size() != 10 || words[1][2] != '/' || words[2].size() != 8) {
            error = at_line(line_number) + "a site sample date and time are DD/MM/YYYY HH:MM:SS, not " +
                    in_quotes(one.time_text);
            return false;
        }
        if (!read_time_of(one, error) || !read_observed(one, error)) return false;
        observations.push_back(std::move(one));
    }
    return true;
}

int read_observations(const table_options& options, std::vector<observation>& observations) {
    std::string text;
    if (const int status = read_text_file("observation file", options.observations, text); status != table_done) {
        return status;
    }
    const std::string& path = options.observations;
    // A format given outright wins over the extension. By extension, "wells.SMP" is a site sample
    // file, while a file named just ".smp", or "-" for standard input, is read as CSV.
    const bool smp = options.observations_format == observation_format::smp ||
                     (options.observations_format == observation_format::by_extension && path.size() > 4 &&
                      lower(path.substr(path.size() - 4)) == ".smp");
    std::string error;
    const bool read = smp ? parse_observation_smp(text, observations, error)
                          : parse_observation_csv(text, observations, error);
    if (!read) return usage_error("the observation file " + in_brackets(path) + ", " + error);
    return table_done;
}

}  // namespace korlix
