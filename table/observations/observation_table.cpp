/*
 * Writes the observation table as comma-separated text and gathers, in the same pass, what goes
 * with it: the instruction text, the fit, the observation data and the names of observations
 * without a simulated value. start_observation_table must run first, as it links the line reader
 * to the set and the namer. write_observation_table then takes one line at a time, adds its text
 * to a buffer and writes the buffer out once it reaches written_at. What was gathered stays in the
 * table for the caller.
 */
#include "table/observations/observation_table.hpp"

#include <cmath>
#include <cstring>

#include "platform/code_page.hpp"
#include "table/observations/instruction_file.hpp"
#include "table/output/table_output.hpp"
#include "table/output/text_buffer.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_listed = 10;

// Bytes of table written at once.
constexpr std::size_t written_at = 64 * 1024;

// One line of the table into `text`, and what comes with it.
void write_table_line(observation_table& table, const prepared_series& run, const table_options& options,
                      bool differences, const observation_line& line, bool first, text_buffer& text) {
    // May be a view of table.name_bytes, which the next written_name call overwrites; it is used
    // only within this line.
    const std::string_view name = written_name(table, line);
    std::string& series_cell = table.series_cells[line.series];
    if (series_cell.empty()) append_csv_cell(series_cell, column_name(run, line.series));
    // A cell takes at most twice its text and two quotes.
    const std::size_t most = 2 * (name.size() + line.fields.time.size() + line.fields.observed.size() +
                                  line.fields.reference_series.size() + line.fields.reference_time.size()) +
                             series_cell.size() + options.missing.size() + 2 * value_max_chars + 18;
    // The 18 in `most` is two quotes for each of five cells (10), up to seven commas and the
    // newline. The writes below get a bare pointer and cannot check the room, so a new column must
    // raise `most` too.
    char* const start = room_for(text, most);
    char* to = put_csv_cell(start, name);
    *to++ = ',';
    to = put_text(to, series_cell);
    *to++ = ',';
    to = put_csv_cell(to, line.fields.time);
    *to++ = ',';
    // The simulated value as the table shows it, which is what a
    // calibration program reads through the instruction file: the fit is
    // computed on it.
    std::optional<double> shown;
    if (line.simulated) {
        double value_shown = 0;
        to += write_value(table.values, *line.simulated, line.series, to, value_shown);
        shown = value_shown;
    } else {
        note_without_value(table.without, line.name);
        if (!options.missing.empty()) std::memcpy(to, options.missing.data(), options.missing.size());
        to += options.missing.size();
    }
    *to++ = ',';
    to = put_csv_cell(to, line.fields.observed);
    *to++ = ',';
    if (line.simulated && line.observed) {
        // Taken from the full simulated value, not from `shown`, so it can differ in the last
        // digits from the observed cell less the simulated one. A NaN, as from an observed value
        // that is NaN, leaves the cell empty.
        const double residual = *line.observed - *line.simulated;
        if (!std::isnan(residual)) to += write_value(table.residuals, residual, line.series, to);
    }
    if (differences) {
        *to++ = ',';
        to = put_csv_cell(to, line.fields.reference_series);
        *to++ = ',';
        to = put_csv_cell(to, line.fields.reference_time);
    }
    *to++ = '\n';
    // The size moves on only now, when the line is whole: until then the text lies past the
    // buffer's counted end.
    text.size += static_cast<std::size_t>(to - start);
    if (table.write_instructions) {
        // 2 or 4 is how many columns follow the simulated one: observed and residual, and with
        // differences the reference's series and time.
        append_instruction(table.instructions, name, first && options.header, differences ? 4 : 2);
    }
    add_fit_and_data(table.besides, run, line, name, shown);
}

}  // namespace

void note_without_value(without_value& without, std::string_view name) {
    // The count goes on past the names kept: with 13 such observations, `first` holds ten names
    // and listed() ends with "and 3 more".
    if (without.count++ < most_listed) without.first.emplace_back(name);
}

std::string listed(const without_value& without) {
    std::string text;
    for (const std::string& name : without.first) text += (text.empty() ? "" : ", ") + name;
    if (without.count > most_listed) text += " and " + std::to_string(without.count - most_listed) + " more";
    return text;
}

void start_observation_table(observation_table& table, observation_set& set, const observation_namer& namer,
                             const observation_input& input, const table_options& options,
                             std::optional<double> limit, fit_groups* fit) {
    table.lines.set = &set;
    table.namer = namer;
    // Points at the table's own copy of the namer, as besides.observation_data may point at its
    // own string, so the table must stay where it is from here on. The set is only borrowed and
    // must outlive it.
    table.lines.namer = &table.namer;
    table.lines.limit = limit;
    table.write_instructions = !options.instructions.empty();
    table.lines.instructions = table.write_instructions;
    // A workbook holds numbers, not their text: every digit.
    const value_digits digits = options.format == table_format::workbook ? value_digits::all : options.digits;
    table.values.digits = digits;
    table.residuals.digits = digits;
    start_observation_lines(table.lines, input);
    table.besides.fit = fit;
    if (!options.observation_data.empty()) {
        table.besides.observation_data = &table.observation_data;
        // Each line of the observation data is about as long as the file's.
        table.observation_data.reserve(input.text.size() + input.text.size() / 2);
    }
}

std::string_view written_name(observation_table& table, const observation_line& line) {
    if (line.fields.name.empty() || !table.code_page_names) return line.name;  // made: ASCII; or UTF-8 asked for
    code_page_bytes(line.name, table.name_bytes);     // given: checked before
    return table.name_bytes;
}

bool write_observation_table(observation_table& table, const prepared_series& run, const table_options& options,
                             std::FILE* out) {
    const bool differences = has_differences(table.lines.reader);
    text_buffer text;
    room_for(text, written_at + 4096);
    if (options.header) {
        append(text, differences ? "name,series,time,simulated,observed,residual,reference_series,reference_time\n"
                                 : "name,series,time,simulated,observed,residual\n");
    }
    if (table.write_instructions) table.instructions = "pif ~\n";
    table.series_cells.resize(series_count(run));
    bool written = true;
    bool first = true;  // the first line of the table follows its header
    observation_line line;
    while (next_observation_line(table.lines, line)) {
        write_table_line(table, run, options, differences, line, first, text);
        first = false;
        if (text.size >= written_at) {
            // fwrite stands before `&& written` so that it runs even after a failed write. The
            // loop goes on as well, which completes the instructions, the fit and the list of
            // missing values whatever happens to the table.
            written = std::fwrite(text.data, 1, text.size, out) == text.size && written;
            text.size = 0;
        }
    }
    // Writes what is left under written_at; with nothing left, zero bytes written equal zero asked
    // for and the result stands.
    return std::fwrite(text.data, 1, text.size, out) == text.size && written;
}

}  // namespace korlix
