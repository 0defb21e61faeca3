// Observation runs for the command-line tests: text helpers, the plain
// time axis, generated transient files with restarts and dates, and the
// instruction file read as a calibration program reads it.
#pragma once

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <filesystem>
#include <vector>

#include "support/reference_interpolation.hpp"
#include "support/run_program.hpp"

namespace korlix::testing {

inline std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The lines of a text file, without their line ends (LF or CR LF).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
}

inline std::string six_decimals(double value) {
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr);
}

// ---- the plain reference -------------------------------------------------

inline double seconds_of_date(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return 86'400.0 * static_cast<double>(sys_days(year_month_day(year(y), month(m), day(d))).time_since_epoch().count());
}

// "2026-05-07" as seconds, or a model time as a number; empty otherwise.
struct axis_value {
    bool date = false;
    double value = 0;
};

inline std::optional<axis_value> reference_time_of(const std::string& text) {
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        double seconds = seconds_of_date(std::stoi(text.substr(0, 4)), static_cast<unsigned>(std::stoi(text.substr(5, 2))),
                                         static_cast<unsigned>(std::stoi(text.substr(8, 2))));
        if (text.size() >= 16) seconds += std::stoi(text.substr(11, 2)) * 3600.0 + std::stoi(text.substr(14, 2)) * 60.0;
        return axis_value{true, seconds};
    }
    if (text.empty()) return std::nullopt;
    return axis_value{false, std::stod(text)};
}

// ---- generated runs --------------------------------------------------------

struct generated_run {
    std::string transient;
    bool dates = false;          // observations and labels are dates
    bool start = false;          // --start 2026-05-01 (days): model times and dates both
    std::vector<axis_value> block_times;  // each POTE block's step, as the file says it
};

// Steps of model times (or dates with their time of day, several a day),
// some with two POTE blocks, some going back (a restart, also within a
// day), values that are no number now and then.
inline generated_run write_run(std::mt19937_64& random) {
    const auto below = [&](std::uint64_t n) { return static_cast<int>(random() % n); };
    generated_run run;
    run.dates = below(3) == 0;
    run.start = below(3) == 0;
    std::string& t = run.transient;
    t = "h\nh\nh\nh\nh\nh\nNUM     6\n";
    int step_quarters = 0;  // quarters of a day since the first
    const int steps = 2 + below(12);
    for (int step = 0; step < steps; ++step) {
        const int move = below(10);
        step_quarters += move < 7 ? 1 + below(10) : move < 8 ? 0 : -below(12);
        if (step_quarters < 0) step_quarters = 0;
        const double days = step_quarters / 4.0;
        // With a start, labels may be either; without, the observations' kind.
        const bool as_date = run.start ? below(2) == 0 : run.dates;
        axis_value time{as_date, days};
        if (as_date) {
            char date[32];
            const auto day = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) + std::chrono::days(step_quarters / 4);
            const std::chrono::year_month_day ymd(day);
            const int hours = step_quarters % 4 * 6;
            // The time of day as simulations write it, or as the other form.
            std::snprintf(date, sizeof date, below(2) == 0 ? "%04d-%02u-%02u %02d:00:00" : "%04d-%02u-%02uT%02d:00",
                          static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                          static_cast<unsigned>(ymd.day()), hours);
            t += "DATUM\n" + std::string(date) + "\n";
            time.value = seconds_of_date(2026, 5, 1) + days * 86'400.0;
        } else {
            t += "ZEIT\n" + six_decimals(days) + "\n";
        }
        for (int block = 0, blocks = below(5) == 0 ? 2 : 1; block < blocks; ++block) {
            run.block_times.push_back(time);
            t += "POTE\n";
            for (int node = 1; node <= 4; ++node) {
                char line[40];
                if (below(12) == 0) {
                    std::snprintf(line, sizeof line, "%6d%10s\n", node, "n/a");
                } else {
                    std::snprintf(line, sizeof line, "%6d%10.3f\n", node, 10.0 * node + below(1000) / 8.0);
                }
                t += line;
            }
        }
    }
    return run;
}

// A time `days` after the generated run's first day, as its observations
// write it: a date with a time of day, or a model time.
inline std::string run_time(const generated_run& run, double days) {
    if (!run.dates) return six_decimals(days);
    const auto day = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) +
                     std::chrono::days(static_cast<int>(std::floor(days)));
    const std::chrono::year_month_day ymd(day);
    const int minutes = static_cast<int>((days - std::floor(days)) * 1440);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), minutes / 60, minutes % 60);
    return std::string(text);
}

// The reference records of POTE nodes 1 to 5 of `source`, each series' as
// korlix writes them alone, on the run's axis; empty when korlix fails or
// a record lies on the other axis without a start.
inline std::optional<std::map<int, std::vector<reference_sample>>> korlix_records(const generated_run& run,
                                                                              const std::filesystem::path& source,
                                                                              const std::filesystem::path& scratch) {
    std::map<int, std::vector<reference_sample>> records;
    for (int node = 1; node <= 5; ++node) {
        const program_run korlix = run_korlix({utf8(source), "POTE", std::to_string(node), utf8(scratch)});
        if (korlix.exit_status != 0) return std::nullopt;
        // Every block lists nodes 1 to 4: a record of each, in file order,
        // at its step's time as the file says it (korlix's label holds a
        // date without its time of day).
        const std::vector<std::string> lines = lines_of(read_file(scratch));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> fields = split(lines[i], ',');
            if (fields[1].empty()) continue;
            std::optional<axis_value> time = run.block_times.at(i);
            if (time->date != run.dates) {
                if (!run.start) return std::nullopt;
                const double start = seconds_of_date(2026, 5, 1);
                time->value = run.dates ? start + time->value * 86'400.0 : (time->value - start) / 86'400.0;
            }
            records[node].push_back({time->value, std::stod(fields[1])});
        }
    }
    return records;
}

// ---- the instruction file, read as a calibration program reads it ----------

// Reads `table` by `instructions` with the instruction rules: "pif" and its
// marker; lN advances N lines; a marker first on a line searches onward
// from the cursor, a marker after a line advance searches the current line;
// !name! skips blanks, tabs and commas and reads up to the next of them or
// the line end. Throws where a calibration program stops with an error.
inline std::map<std::string, double> read_by_instructions(const std::string& instructions, const std::string& table) {
    const std::vector<std::string> ins = lines_of(instructions);
    const std::vector<std::string> lines = lines_of(table);
    if (ins.empty() || ins[0].substr(0, 4) != "pif " || ins[0].size() != 5) throw std::runtime_error("no pif line");
    const char marker = ins[0][4];
    std::map<std::string, double> values;
    std::ptrdiff_t line = -1;  // before the first line
    std::size_t cursor = 0;
    for (std::size_t i = 1; i < ins.size(); ++i) {
        std::istringstream items(ins[i]);
        std::string item;
        bool first = true;
        while (items >> item) {
            if (item[0] == 'l') {
                line += std::stoi(item.substr(1));
                cursor = 0;
                if (line >= static_cast<std::ptrdiff_t>(lines.size())) throw std::runtime_error("end of file");
            } else if (item[0] == marker) {
                const std::string text = item.substr(1, item.size() - 2);
                if (first) {
                    // A primary marker: onward through the lines.
                    for (;; ++line, cursor = 0) {
                        if (line < 0) line = 0;
                        if (line >= static_cast<std::ptrdiff_t>(lines.size())) throw std::runtime_error("marker not found");
                        const std::size_t at = lines[static_cast<std::size_t>(line)].find(text, cursor);
                        if (at != std::string::npos) {
                            cursor = at + text.size();
                            break;
                        }
                    }
                } else {
                    const std::size_t at = lines.at(static_cast<std::size_t>(line)).find(text, cursor);
                    if (at == std::string::npos) throw std::runtime_error("secondary marker " + text + " not found");
                    cursor = at + text.size();
                }
            } else if (item[0] == '!') {
                const std::string& current = lines.at(static_cast<std::size_t>(line));
                while (cursor < current.size() && std::string_view(" \t,").find(current[cursor]) != std::string_view::npos) ++cursor;
                const std::size_t end = current.find_first_of(" \t,", cursor);
                std::string number = current.substr(cursor, end - cursor);
                if (number.starts_with('+')) number.erase(0, 1);
                cursor = end == std::string::npos ? current.size() : end;
                double value = 0;
                const auto [past, error] = std::from_chars(number.data(), number.data() + number.size(), value);
                if (number.empty() || error != std::errc() || past != number.data() + number.size() || !std::isfinite(value)) {
                    throw std::runtime_error("cannot read \"" + number + "\"");
                }
                values[item.substr(1, item.size() - 2)] = value;
            } else {
                throw std::runtime_error("unknown instruction " + item);
            }
            first = false;
        }
    }
    return values;
}



}  // namespace korlix::testing
