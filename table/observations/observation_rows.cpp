#include "table/observations/observation_rows.hpp"

namespace korlix {

void read_observation_rows(observation_table& table, const gathered_observations& gathered, const observation_scan& scan,
                           std::vector<observation_row>& rows) {
    const prepared_series& run = gathered.run;
    rows.reserve(gathered.set.count);
    observation_line line;
    while (next_observation_line(table.lines, line)) {
        observation_row row{std::string(line.name), series_name(run.list, line.series), std::string(line.fields.time),
                            *read_time(line.fields.time), time_point{scan.axis, gathered.set.times[line.slot]},
                            line.simulated, line.observed, std::string(line.fields.reference_series),
                            std::string(line.fields.reference_time), line.weight, {}};
        const std::optional<double> shown =
            line.simulated ? std::optional<double>(value_as_written(table.values, *line.simulated)) : std::nullopt;
        if (const std::string* group = add_fit_and_data(table.besides, run, line, written_name(table, line), shown)) {
            row.group = *group;
        }
        rows.push_back(std::move(row));
    }
}

}  // namespace korlix
