/*
 * Summarizes one transient file and reports its size, header, steps and data types as aligned
 * text, CSV or JSON. run_list opens the source and the output, has the summary filled, lets
 * list_report build the whole report as one string, and writes it. not_transient_because is the
 * shared judgement: the three reports use it to leave out the types' table, and
 * report_not_transient uses it for the message and the exit status. Text and JSON pass the file's
 * bytes through readable, while CSV hands keys and first lines on as they stand.
 */
#include "table/list/list_mode.hpp"

#include <algorithm>
#include <cstdio>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"
#include "platform/code_page.hpp"
#include "table/scan/series_report.hpp"
#include "platform/console.hpp"
#include "table/run/messages.hpp"
#include "table/run/files.hpp"
#include "table/run/output_guard.hpp"
#include "table/scan/source_summary.hpp"
#include "table/output/table_output.hpp"
#include "table/output/value_text.hpp"

namespace korlix {

namespace {

std::string with_thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so the places still to come do not shift. 1234567 becomes 1234,567
    // with `at` 7, then 1,234,567 with `at` 4, and stops at 1; 999 is left alone.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

// A value with six decimals, or every digit.
std::string fixed(std::optional<double> value, value_digits digits) {
    // No value gives an empty text, which leaves the cell blank in the text and CSV reports.
    // json_value deals with this case before it calls here.
    if (!value) return "";
    char text[value_max_chars];
    value_writer writer{digits};
    return std::string(text, write_value(writer, *value, 0, text));
}

}  // namespace

// A file's text for a person or for JSON: UTF-8, whatever the file's own
// encoding; bytes that are no UTF-8 even so are taken as Latin-1.
std::string readable(std::string_view bytes) {
    const std::string text = utf8_from_file_text(std::string(bytes));
    if (is_valid_utf8(text)) return text;
    std::string latin;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            latin += c;
        } else {
            // Latin-1 codes equal Unicode's first 256, so two UTF-8 bytes are enough. 0xE9 gives
            // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            latin += static_cast<char>(0xC0 | (byte >> 6));
            latin += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return latin;
}

// Tests a round trip: the key's readable text, turned back into code page bytes, must give the
// same key. A key whose readable form leads to other bytes fails, even if it is usable otherwise.
// The JSON report shows the result as "usable".
bool type_is_nameable(const std::string& key) {
    std::string bytes;
    return key_is_usable(key) && code_page_bytes(readable(key), bytes) && bytes == key;
}

namespace {

std::string json_string(std::string_view bytes) {
    const std::string text = readable(bytes);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A value as a JSON number: null for none; an infinity (the text and CSV
// reports' inf) as 1e999 and -1e999, numbers beyond a double that JSON
// readers read as infinities.
std::string json_value(std::optional<double> value, value_digits digits) {
    // NaN is the one value that differs from itself. It must be caught first, because NaN minus
    // NaN is not 0 either and would come out below as -1e999.
    if (!value || *value != *value) return "null";
    // A finite number minus itself is 0; an infinity minus itself is NaN, which differs from 0.
    if (*value - *value != 0) return *value > 0 ? "1e999" : "-1e999";
    return fixed(value, digits);
}

}  // namespace

// Gives the end of a sentence that begins with the file's name, or an empty text for a transient
// file. The order matters: the number of header lines is tested before the seventh is read at
// index 6.
std::string not_transient_because(const file_summary& s) {
    if (s.header.size() < 7) return "it ends within its seven header lines";
    if (!begins_with_keyword(s.header[6], number_width_keyword, number_width_keyword.size())) {
        return "its seventh line does not begin with NUM, the number width";
    }
    if (s.date_pairs + s.time_pairs == 0) return "it has no date or time pair (no DATUM or ZEIT line)";
    return {};
}

namespace {

// The characters of a UTF-8 text.
std::size_t shown_length(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
    // count as one character. Counting bytes would push columns out of line after such letters.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows as columns as wide as their widest cell: the first two (texts) to
// the left, the numbers to the right.
std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    // There must be at least one row, and no row may have more cells than the first, which sets
    // the number of columns. text_report meets this by putting the headings first.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& cells : rows) {
        for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], shown_length(cells[c]));
    }
    std::string out;
    for (const auto& cells : rows) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::size_t pad = widths[c] - shown_length(cells[c]);
            if (c != 0) line += "  ";
            if (c < 2) {
                line += cells[c];
                // The last cell of a row is not padded, so no line ends in blanks.
                if (c + 1 < cells.size()) line.append(pad, ' ');
            } else {
                line.append(pad, ' ');
                line += cells[c];
            }
        }
        out += line + '\n';
    }
    return out;
}

// A row of the types' table.
std::vector<std::string> type_row(const type_summary& t, value_digits digits) {
    // Without numbers there is no lowest or highest, and those cells stay empty. The twelve cells
    // must keep the order of the headings in text_report.
    const bool any = t.numbers.count != 0;
    // A key with blanks at its ends shows them between quotes.
    const bool blank_ends = t.key.empty() || t.key.front() == ' ' || t.key.back() == ' ';
    return {blank_ends ? in_quotes(readable(t.key)) : readable(t.key),
            readable(t.first_line),
            with_thousands(t.blocks),
            with_thousands(t.data_lines),
            with_thousands(t.numbers.count),
            any ? std::to_string(lowest_number(t.numbers)) : "",
            any ? std::to_string(highest_number(t.numbers)) : "",
            numbers_are_gapless(t) ? "yes" : "no",
            with_thousands(t.repeats),
            fixed(t.lowest_value, digits),
            fixed(t.highest_value, digits),
            with_thousands(t.no_value)};
}

std::string text_report(const file_summary& s, const std::string& source, value_digits digits) {
    std::string out;
    const auto row = [&out](std::string_view name, const std::string& text) {
        out += name;
        // Names fill a column of ten characters. A longer name would make the unsigned subtraction
        // wrap to a huge count, so new row names must stay within ten.
        out.append(10 - name.size(), ' ');
        out += text;
        out += '\n';
    };
    row("File", source);
    row("Size", with_thousands(s.bytes) + " bytes, " + with_thousands(s.lines) + " lines");
    for (std::size_t i = 0; i < s.header.size(); ++i) {
        // Only the first header line carries the name; the others leave that column blank and are
        // told apart by their number.
        row(i == 0 ? "Header" : "", std::to_string(i + 1) + "  " + readable(s.header[i]));
    }
    if (const std::string because = not_transient_because(s); !because.empty()) {
        // The report ends here for such a file, so width, steps and types are not shown.
        row("", "not a transient file: " + because);
        return out;
    }
    row("Width", std::to_string(s.number_width) + " columns per number");
    row("Steps", with_thousands(s.date_pairs) + " date pairs, " + with_thousands(s.time_pairs) + " time pairs");
    if (s.date_pairs + s.time_pairs != 0) {
        row("Labels", "first " + readable(s.first_label) + ", last " + readable(s.last_label) + "; " +
                          with_thousands(s.odd_labels) + " neither a number nor a date");
    }
    out += '\n';
    if (s.types.empty()) return out + "No data blocks.\n";
    std::vector<std::vector<std::string>> rows = {{"Type", "First line", "Blocks", "Data lines", "Numbers", "Lowest",
                                                   "Highest", "Gapless", "Repeats", "Lowest value", "Highest value",
                                                   "No value"}};
    for (const type_summary& t : s.types) rows.push_back(type_row(t, digits));
    return out + aligned(rows);
}

// The counts are written without thousands separators, as a comma would split the field. A file
// that is not transient gives the heading line alone, so a reader still finds the columns. The
// values must follow the order of the headings.
std::string csv_report(const file_summary& s, value_digits digits) {
    std::string out =
        "type,first_line,blocks,data_lines,numbers,lowest_number,highest_number,gapless,repeats,lowest_value,"
        "highest_value,no_value\n";
    if (!not_transient_because(s).empty()) return out;
    for (const type_summary& t : s.types) {
        const bool any = t.numbers.count != 0;
        append_csv_cell(out, t.key);
        out += ',';
        append_csv_cell(out, t.first_line);
        out += ',' + std::to_string(t.blocks) + ',' + std::to_string(t.data_lines) + ',' +
               std::to_string(t.numbers.count) + ',' + (any ? std::to_string(lowest_number(t.numbers)) : "") + ',' +
               (any ? std::to_string(highest_number(t.numbers)) : "") + ',' + (numbers_are_gapless(t) ? "true" : "false") + ',' +
               std::to_string(t.repeats) + ',' + fixed(t.lowest_value, digits) + ',' + fixed(t.highest_value, digits) + ',' +
               std::to_string(t.no_value) + '\n';
    }
    return out;
}

std::string json_report(const file_summary& s, const std::string& source, value_digits digits) {
    std::string out = "{\n  \"file\": {\"path\": " + json_string(source) + ", \"bytes\": " + std::to_string(s.bytes) +
                      ", \"lines\": " + std::to_string(s.lines) + ",\n    \"header\": [";
    for (std::size_t i = 0; i < s.header.size(); ++i) out += (i == 0 ? "" : ", ") + json_string(s.header[i]);
    const std::string because = not_transient_because(s);
    // "reason" appears only when "transient" is false. The number width and the steps are written
    // in either case, unlike in the text report.
    out += "],\n    \"transient\": " + std::string(because.empty() ? "true" : "false") +
           (because.empty() ? std::string() : ", \"reason\": " + json_string(because)) +
           ", \"number_width\": " + std::to_string(s.number_width) + "},\n";
    out += "  \"steps\": {\"date_pairs\": " + std::to_string(s.date_pairs) +
           ", \"time_pairs\": " + std::to_string(s.time_pairs) + ", \"first_label\": " + json_string(s.first_label) +
           ", \"last_label\": " + json_string(s.last_label) +
           ", \"labels_neither_number_nor_date\": " + std::to_string(s.odd_labels) + "},\n  \"types\": [";
    // A file that is none has no data types to speak of.
    const std::size_t types = because.empty() ? s.types.size() : 0;
    for (std::size_t i = 0; i < types; ++i) {
        const type_summary& t = s.types[i];
        const bool any = t.numbers.count != 0;
        // The comma goes before each entry but the first, so none is left hanging after the last.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"type\": " + json_string(t.key) + ", \"first_line\": " + json_string(t.first_line) +
               ", \"usable\": " + (type_is_nameable(t.key) ? "true" : "false") + ", \"blocks\": " + std::to_string(t.blocks) +
               ", \"data_lines\": " + std::to_string(t.data_lines) + ",\n     \"numbers\": {\"count\": " +
               std::to_string(t.numbers.count) + ", \"lowest\": " +
               (any ? std::to_string(lowest_number(t.numbers)) : "null") +
               ", \"highest\": " + (any ? std::to_string(highest_number(t.numbers)) : "null") +
               ", \"gapless\": " + (numbers_are_gapless(t) ? "true" : "false") + ", \"repeats\": " + std::to_string(t.repeats) +
               "},\n     \"values\": {\"lowest\": " + json_value(t.lowest_value, digits) +
               ", \"highest\": " + json_value(t.highest_value, digits) + ", \"no_value\": " + std::to_string(t.no_value) + "}}";
    }
    // An empty list closes on the line it began on, as "types": [].
    out += types == 0 ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace

// The one place that picks a format; whatever is neither CSV nor JSON becomes text. The CSV report
// does not name the source.
std::string list_report(const file_summary& summary, const std::string& source, list_format format,
                        value_digits digits) {
    switch (format) {
    case list_format::csv:
        return csv_report(summary, digits);
    case list_format::json:
        return json_report(summary, source, digits);
    default:
        return text_report(summary, source, digits);
    }
}

bool numbers_are_gapless(const type_summary& type) {
    // Widened to 64 bits first, since the distance between two numbers may not fit their own type.
    // Numbers 3, 4, 5 give 5 - 3 + 1 = 3, equal to the count; 3, 4, 6 give 4 and have a gap. This
    // relies on the count taking each number once: 3, 3, 5 counted as three would pass. No numbers
    // at all is not gapless.
    return type.numbers.count != 0 &&
           static_cast<std::int64_t>(highest_number(type.numbers)) - lowest_number(type.numbers) + 1 ==
               static_cast<std::int64_t>(type.numbers.count);
}

// The message is given with or without `strict`, which only decides whether the run also ends with
// table_no_data.
int report_not_transient(const message_sink& messages, const file_summary& summary, const std::string& source,
                         bool strict) {
    const std::string because = not_transient_because(summary);
    if (because.empty()) return table_done;
    say(messages,
        (source == "-" ? std::string("standard input") : in_brackets(source)) + " is not a transient file: " + because);
    return strict ? table_no_data : table_done;
}

int run_list(const table_options& options, run_state& state) {
    transient_file source;
    // Each step that fails ends the run with its own status. The source comes first because both
    // output steps are given its open file.
    if (const int status = open_transient(state, options.source, source); status != table_done) return status;
    table_file out;
    const named_output target{"-o", options.target};
    if (const int status = check_outputs(state, source.file, {&target, 1}); status != table_done) return status;
    if (const int status = open_table_output(state, source.file, options.target, out); status != table_done) return status;
    file_summary summary;
    // Has to be set before the summary is filled, since the reading takes it from there.
    summary.fortran.read_whole = options.fortran_exponents;
    const bool read = summarize_open_source(state, options.source, source.file, summary, options.threads);
    report_fortran_values(state.messages, summary.fortran);
    const std::string report = list_report(summary, options.source == "-" ? "standard input" : options.source, options.list,
                                           options.digits);
    // Only text bound for standard output goes through write_text; CSV, JSON and text for a file
    // are written as the report's bytes.
    if (options.list == list_format::text && out.out == stdout) {
        write_text(stdout, report);
    } else {
        std::fwrite(report.data(), 1, report.size(), out.out);
    }
    const bool written = close_table_output(out);
    // Checked after the report is written and the output closed, so a source read only in part
    // still gets its report. This failure outranks the verdict on the file, which is then not
    // announced.
    if (!read || !written) return table_file_failed;
    return report_not_transient(state.messages, summary, options.source, options.strict);
}

}  // namespace korlix
