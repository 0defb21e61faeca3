// Series for a table of a generated simulation file: in a random order,
// some given twice, some absent from the file.
#pragma once

#include <cstdint>
#include <string>

#include "support/simulation_files.hpp"
#include "table/run/series.hpp"

namespace korlix::testing {

inline prepared_series random_series(simulation_writer& writer, const simulation_file& file, std::size_t most) {
    prepared_series run;
    for (std::size_t i = 0, n = 1 + writer.below(most); i < n; ++i) {
        const std::string& type = file.types[writer.below(file.types.size())];
        const std::int32_t number = file.numbers[writer.below(file.numbers.size())] +
                                    (writer.below(4) == 0 ? static_cast<std::int32_t>(writer.below(5)) : 0);
        const auto [found, added] = run.list.type_index.emplace(type, static_cast<std::uint32_t>(run.list.types.size()));
        if (added) {
            run.list.types.push_back(type);
            run.type_bytes.push_back(type);
        }
        run.list.series.push_back(table_series{found->second, no_name, number});
    }
    return run;
}

}  // namespace korlix::testing
