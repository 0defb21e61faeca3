/*
 * Drains the table's lines into rows that own their text, passing each one through the fit and the
 * observation data on the way. The lines can be read only once for a started table, so a second
 * call would add no rows.
 */
#include "table/observations/observation_rows.hpp"

#include <cmath>

#include "table/output/value_text.hpp"

namespace korlix {

void read_observation_rows(observation_table& table, const gathered_observations& gathered, const observation_scan& scan,
                           std::vector<observation_row>& rows) {
    const prepared_series& run = gathered.run;
    rows.reserve(gathered.set.count);
    observation_line line;
    while (next_observation_line(table.lines, line)) {
        // The texts are copied, as the views in `line` last only until the next reading. The time
        // is kept twice: as given, and on the scan's axis.
        observation_row row{std::string(line.name), series_name(run.list, line.series), std::string(line.fields.time),
                            *read_time(line.fields.time), time_point{scan.axis, gathered.set.times[line.slot]},
                            line.simulated, line.observed, std::nullopt, std::string(line.fields.reference_series),
                            std::string(line.fields.reference_time), line.weight, {}};
        // The value as the table's digits show it, counted where six
        // decimals show it as zero.
        std::optional<double> shown;
        if (line.simulated) {
            char text[value_max_chars];
            double as_shown = 0;
            // Only `as_shown` is used; the text is dropped.
            write_value(table.values, *line.simulated, line.series, text, as_shown);
            shown = as_shown;
        }
        row.simulated = shown;
        // Taken from the unrounded values: 5 observed and 4.2 simulated give 0.8. Equal infinities
        // would give NaN, so such a row has no residual.
        if (line.simulated && line.observed && !std::isnan(*line.observed - *line.simulated)) {
            row.residual = value_as_written(table.residuals, *line.observed - *line.simulated);
        }
        if (const std::string* group = add_fit_and_data(table.besides, run, line, written_name(table, line), shown)) {
            row.group = *group;
        }
        if (!line.simulated) note_without_value(table.without, line.name);
        rows.push_back(std::move(row));
    }
}

}  // namespace korlix
