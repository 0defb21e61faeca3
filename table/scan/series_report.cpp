/*
 * Tells which series came out of the scan without a usable record, and why: records only outside
 * the window, no block of the type, or blocks that lack the number. Such series change the exit
 * status only when `strict` is set.
 */
#include "table/scan/series_report.hpp"

#include "table/run/messages.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_warnings = 10;

}  // namespace

int report_series_without_records(const prepared_series& run, const scan_outcome& outcome, const std::string& source,
                                  bool strict, const window_kept& window) {
    std::size_t without = 0;
    for (std::size_t i = 0; i < series_count(run); ++i) {
        // An empty window.series leaves the decision to has_record alone; otherwise a 0 marks a
        // series that has records, but none inside the window.
        const bool outside = outcome.has_record[i] && !window.series.empty() && window.series[i] == 0;
        if (outcome.has_record[i] && !outside) continue;
        // Counting goes on past the limit for the sake of the totals: 13 such series give ten
        // lines and then "and 3 more".
        if (++without > most_warnings) continue;
        const std::string name = series_name(run.list, i);
        const std::string& type = series_type(run.list, i);
        const std::uint64_t blocks = outcome.type_blocks[i];
        if (outside) {
            say(name + ": no record between " + (window.from.empty() ? std::string("the start") : window.from) +
                " and " + (window.to.empty() ? std::string("the end") : window.to));
        } else if (blocks == 0) {
            say(name + ": no block of type " + type);
        } else {
            say(name + ": " + std::to_string(blocks) + " " + type + (blocks == 1 ? " block" : " blocks") + ", number " +
                std::to_string(run.list.series[i].number) + " in none");
        }
    }
    if (without == 0) return table_done;
    if (without > most_warnings) say("and " + std::to_string(without - most_warnings) + " more series without records");
    write_text_line("korlix-table --list " + (source == "-" ? std::string("-") : source) +
                    " shows the file's types and numbers");
    if (!strict) return table_done;
    say(std::to_string(without) + (without == 1 ? " series has" : " series have") + " no record (--strict)");
    return table_file_failed;
}

}  // namespace korlix
