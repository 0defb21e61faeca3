/*
 * Turns the outcome of a finished scan into warnings and an exit status. The run's series and the
 * outcome's `has_record` and `type_blocks` are read at the same index, so both must come from one
 * scan.
 */
#include "table/series_report.hpp"

#include "table/messages.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_warnings = 10;

}  // namespace

int report_series_without_records(const run_series& run, const scan_outcome& outcome, const std::string& source,
                                  bool strict) {
    std::size_t without = 0;
    for (std::size_t i = 0; i < run.series.size(); ++i) {
        if (outcome.has_record[i]) continue;
        // Counting goes on past the limit so that the totals stay right: with 13 series without
        // records, ten are named and the line after the loop says 3 more.
        if (++without > most_warnings) continue;
        const table_series& one = run.series[i];
        const std::uint64_t blocks = outcome.type_blocks[i];
        if (blocks == 0) {
            say(series_name(one) + ": no block of type " + one.type);
        } else {
            say(series_name(one) + ": " + std::to_string(blocks) + " " + one.type + (blocks == 1 ? " block" : " blocks") +
                ", number " + std::to_string(one.number) + " in none");
        }
    }
    if (without == 0) return table_done;
    if (without > most_warnings) say("and " + std::to_string(without - most_warnings) + " more series without records");
    write_text_line("korlix-table --list " + (source == "-" ? std::string("-") : source) +
                    " shows the file's types and numbers");
    // Up to here a missing record is only a warning; --strict alone turns it into a failed status.
    if (!strict) return table_done;
    say(std::to_string(without) + (without == 1 ? " series has" : " series have") + " no record (--strict)");
    return table_file_failed;
}

}  // namespace korlix
