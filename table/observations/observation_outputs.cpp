/*
 * Writes the table first, as CSV text or as a workbook, and the files beside it afterwards.
 * Reading the rows for the table is also what fills the fit, the instructions, the observation
 * data and the list of observations without a value, so none of these can be written before it.
 * The first output that fails ends the run with its status, and the later ones are not written.
 */
#include "table/observations/observation_outputs.hpp"

#include <string>
#include <utility>

#include "table/observations/fit.hpp"
#include "table/observations/observation_rows.hpp"
#include "table/run/files.hpp"
#include "table/run/messages.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

// Whether the text reached the file is learned from closing it: the count fwrite returns is not
// looked at here.
int write_text_output(const run_state& state, std::FILE* source, const std::string& target, std::string_view text) {
    table_file out;
    if (const int status = open_table_output(state, source, target, out); status != table_done) return status;
    std::fwrite(text.data(), 1, text.size(), out.out);
    return close_table_output(out) ? table_done : table_file_failed;
}

// The fit as a workbook sheet.
number_sheet fit_sheet(const std::vector<std::pair<std::string, fit_statistics>>& rows) {
    number_sheet sheet;
    sheet.header = {"group", "count", "missing"};
    for (const std::string_view name : fit_statistic_names) sheet.header.emplace_back(name);
    for (const auto& [group, fit] : rows) {
        // The two counts lead, matching the header's second and third columns; the statistics
        // follow in the order of `fit_statistic_names`.
        std::vector<std::optional<double>> numbers = {static_cast<double>(fit.count), static_cast<double>(fit.missing)};
        numbers.insert(numbers.end(), fit.values.begin(), fit.values.end());
        sheet.rows.emplace_back(group, std::move(numbers));
    }
    return sheet;
}

// The table as a workbook: its rows, and the fit computed on the values as
// a table would show them.
int write_workbook(const message_sink& messages, const table_options& options, gathered_observations& gathered,
                   std::FILE* source, const observation_scan& scan, observation_table& table, fit_groups& fit) {
    std::vector<observation_row> rows;
    read_observation_rows(table, gathered, scan, rows);
    // `fit_rows` comes after the reading above, which adds each observation to the fit; called
    // sooner it would find no observations.
    return write_observation_workbook(messages, source, options.target, rows, has_differences(table.lines.reader),
                                      fit_sheet(fit_rows(fit)));
}

}  // namespace

// The table always comes first, then the options that were given: with `--fit` alone beside it,
// the list holds `-o` and `--fit`.
std::vector<named_output> observation_outputs(const table_options& options) {
    std::vector<named_output> outputs = {{"-o", options.target}};
    for (const auto& [option, name] : {std::pair{"--instructions", &options.instructions}, std::pair{"--fit", &options.fit},
                                       std::pair{"--observation-data", &options.observation_data}}) {
        if (!name->empty()) outputs.push_back(named_output{option, *name});
    }
    return outputs;
}

int write_observation_outputs(const run_state& state, const table_options& options, const time_settings& times,
                              gathered_observations& gathered, std::FILE* source, const observation_scan& scan,
                              without_value& without) {
    const prepared_series& run = gathered.run;
    const bool workbook = options.format == table_format::workbook;
    fit_groups fit;
    observation_table table;
    // The fit is gathered for `--fit` and for a workbook, which always has a fit sheet; otherwise
    // a null pointer leaves it out.
    start_observation_table(table, gathered.set, gathered.namer, gathered.input, options,
                            extrapolation_limit(times, scan.axis), options.fit.empty() && !workbook ? nullptr : &fit);
    if (workbook) {
        if (const int status = write_workbook(state.messages, options, gathered, source, scan, table, fit);
            status != table_done) {
            return status;
        }
    } else {
        table_file out;
        if (const int status = open_table_output(state, source, options.target, out); status != table_done) return status;
        const bool written = write_observation_table(table, run, options, out.out);
        // A write that failed shows again when the table is closed, which
        // says why.
        if (!close_table_output(out) || !written) return table_file_failed;
        // The residuals' values too: six decimals hide a small one alike.
        value_writer shown = table.values;
        add_hidden_values(shown, table.residuals);
        report_hidden_values(state.messages, shown, series_name(run.list, shown.first_hidden_series));
    }
    // Long made names are counted while the table is read; the count goes back to `gathered`,
    // where `report_observation_run` adds it to that of the given names.
    gathered.namer.long_names = table.namer.long_names;
    without = std::move(table.without);
    // Kept in a variable of its own because `texts` below holds only views, which must stay valid
    // until the loop has written them.
    const std::string fit_text = options.fit.empty() ? std::string() : fit_csv(fit_rows(fit));
    const std::pair<const std::string*, std::string_view> texts[] = {
        {&options.instructions, table.instructions},
        {&options.fit, fit_text},
        {&options.observation_data, table.observation_data},
    };
    for (const auto& [target, text] : texts) {
        // An empty target means the option was not given.
        if (target->empty()) continue;
        if (const int status = write_text_output(state, source, *target, text); status != table_done) return status;
    }
    if (!options.observation_data.empty()) report_long_groups(state.messages, table.besides);
    return table_done;
}

}  // namespace korlix
