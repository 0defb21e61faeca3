/*
 * Turns what a scan found into warnings and an exit status. Values in Fortran's forms are reported
 * first, whether or not a series lacks records. Each series is then checked against the scan's
 * findings and, when there is a window, against what the window kept. Missing series change the
 * status only under strict.
 */
#include "table/scan/series_report.hpp"

#include "table/run/messages.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_warnings = 10;

}  // namespace

void report_fortran_values(const message_sink& messages, const fortran_values& fortran) {
    if (fortran.count == 0) return;
    const std::string first(fortran.first_text, fortran.first_size);
    if (fortran.read_whole) {
        say(messages, counted(fortran.count, "value is", "values are") + " written in Fortran's forms (the first: " +
                          in_quotes(first) + "), read as the numbers they are (--fortran-exponents)");
        return;
    }
    say(messages, counted(fortran.count, "value is", "values are") + " written in Fortran's forms (the first: " +
                      in_quotes(first) + "), with a D exponent or an exponent without its E, and read as " +
                      (fortran.count == 1 ? "its" : "their") + " mantissa, as korlix reads " +
                      (fortran.count == 1 ? "it" : "them") +
                      "; --fortran-exponents reads them as the numbers they are");
}

int report_series_without_records(const message_sink& messages, const prepared_series& run, const scan_outcome& outcome,
                                  const std::string& source, bool strict, const window_kept& window) {
    report_fortran_values(messages, outcome.fortran);
    std::size_t without = 0;
    for (std::size_t i = 0; i < series_count(run); ++i) {
        // The order matters: window.series is empty without a window and must not be indexed then.
        // A series with no record at all is not "outside", so it gets the reason about blocks even
        // when a window is set.
        const bool outside = outcome.has_record[i] && !window.series.empty() && window.series[i] == 0;
        if (outcome.has_record[i] && !outside) continue;
        // Counting goes on past the limit, as the totals below need it: with 13 series missing,
        // ten are named and the next line says "and 3 more".
        if (++without > most_warnings) continue;
        const std::string name = series_name(run.list, i);
        const std::string& type = series_type(run.list, i);
        const std::uint64_t blocks = outcome.type_blocks[i];
        if (outside) {
            say(messages, name + ": no record between " +
                              (window.from.empty() ? std::string("the start") : window.from) + " and " +
                              (window.to.empty() ? std::string("the end") : window.to));
        } else if (blocks == 0) {
            say(messages, name + ": no block of type " + type);
        } else {
            // The type is there but the number is not, as in "W12: 3 POTE blocks, number 7 in
            // none".
            say(messages, name + ": " + std::to_string(blocks) + " " + type + (blocks == 1 ? " block" : " blocks") +
                              ", number " + std::to_string(run.list.series[i].number) + " in none");
        }
    }
    if (without == 0) return table_done;
    if (without > most_warnings)
        say(messages, "and " + std::to_string(without - most_warnings) + " more series without records");
    write_text_line(messages, "korlix-table --list " + (source == "-" ? std::string("-") : source) +
                                  " shows the file's types and numbers");
    if (!strict) return table_done;
    say(messages, std::to_string(without) + (without == 1 ? " series has" : " series have") + " no record (--strict)");
    return table_no_data;
}

}  // namespace korlix
