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

// What a group's statistics are made of, summed observation by observation
// as they come: plain sums, and sums of the simulated and the observed
// values' deviations from the group's first ones, from which their spread
// and co-spread follow without the cancellation that plain sums of squares
// suffer where heads lie far from zero and close together (the first
// value is one of the group's, so it lies within their spread), and with
// no spread at all for equal values. Nothing is kept per observation.
struct fit_sums {
    std::size_t count = 0;    // observations with a simulated and an observed value
    std::size_t missing = 0;  // the others
    double sum_simulated = 0;
    double sum_observed = 0;
    double sum_error = 0;     // of s - o
    double sum_absolute = 0;  // of |o - s|
    double sum_square = 0;    // of (o - s)^2
    double phi = 0;           // of (w (o - s))^2
    double first_simulated = 0;
    double first_observed = 0;
    double sum_ds = 0;        // of s - first s
    double sum_do = 0;        // of o - first o
    double sum_ds_ds = 0;
    double sum_do_do = 0;
    double sum_ds_do = 0;
};

// The groups in the order they first come, and all observations.
struct fit_groups {
    struct group {
        std::string name;
        fit_sums sums;
    };
    std::vector<group> groups;
    std::unordered_map<std::string, std::size_t> index;
    fit_sums all;
};

// The index of the group named `name`, added when it is new.
std::size_t fit_group(fit_groups& groups, const std::string& name);

// Adds an observation to the group of index `group`; it counts as missing
// unless it has both values (a simulated value that is not finite counts
// as none).
void add_to_fit(fit_groups& groups, std::size_t group, std::optional<double> simulated, std::optional<double> observed,
                double weight);

fit_statistics statistics_of(const fit_sums& sums);

// Each group's statistics, then those of all observations, named "all".
std::vector<std::pair<std::string, fit_statistics>> fit_rows(const fit_groups& groups);

// The --fit file: a header, a line per group, then "all"; numbers with six
// decimals, undefined ones empty. Lines end with '\n'.
std::string fit_csv(const std::vector<std::pair<std::string, fit_statistics>>& rows);

}  // namespace korlix
