// How well the model fits, per group of observations: the statistics of
// --fit, from each observation's simulated and observed value and weight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korlix {

// The columns after group, count and missing.
inline constexpr std::array<std::string_view, 10> fit_statistic_names = {
    "mean_error", "mae", "rmse", "nse", "kge", "r", "alpha", "beta", "pbias", "phi"};

// One group's statistics, by fit_statistic_names; each empty where it is
// undefined (no observation; fewer than two or no variance for nse, r,
// alpha and kge; a zero denominator).
struct fit_statistics {
    std::size_t count = 0;    // observations with a simulated and an observed value
    std::size_t missing = 0;  // the others
    std::array<std::optional<double>, fit_statistic_names.size()> values;
};

struct fit_point {
    double simulated;
    double observed;
    double weight;
};

// The groups in the order they first come, each with its observations.
struct fit_groups {
    struct group {
        std::string name;
        std::vector<fit_point> points;
        std::size_t missing = 0;
    };
    std::vector<group> groups;
    std::unordered_map<std::string, std::size_t> index;
};

// The index of the group named `name`, added when it is new.
std::size_t fit_group(fit_groups& groups, const std::string& name);

// Adds an observation to the group of index `group`; it counts as missing
// unless it has both values (a simulated value that is not finite counts
// as none).
void add_to_fit(fit_groups& groups, std::size_t group, std::optional<double> simulated, std::optional<double> observed,
                double weight);

fit_statistics statistics_of(const std::vector<fit_point>& points, std::size_t missing);

// Each group's statistics, then those of all observations, named "all".
std::vector<std::pair<std::string, fit_statistics>> fit_rows(const fit_groups& groups);

// The --fit file: a header, a line per group, then "all"; numbers with six
// decimals, undefined ones empty. Lines end with '\n'.
std::string fit_csv(const std::vector<std::pair<std::string, fit_statistics>>& rows);

}  // namespace korlix
