// The plain way to a value at an observation time, for the tests: every
// record kept (a record at or before the one before it replaces those at its
// time or after), then those inside the window, then searched.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

namespace korlix::testing {

struct reference_sample {
    double time;
    double value;
};

// With a window [from, to], the records the restart rule keeps, then of
// those the ones inside the window.
inline std::optional<double> reference_value_at(const std::vector<reference_sample>& records, double time,
                                            std::optional<double> limit, std::optional<double> from = std::nullopt,
                                            std::optional<double> to = std::nullopt) {
    std::vector<reference_sample> all;
    for (const reference_sample& r : records) {
        while (!all.empty() && all.back().time >= r.time) all.pop_back();
        all.push_back(r);
    }
    std::vector<reference_sample> kept;
    for (const reference_sample& r : all) {
        if ((!from || r.time >= *from) && (!to || r.time <= *to)) kept.push_back(r);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].time == time) return kept[i].value;
        if (kept[i].time > time) {
            if (i == 0) break;
            const reference_sample& a = kept[i - 1];
            const reference_sample& b = kept[i];
            return a.value + (b.value - a.value) * ((time - a.time) / (b.time - a.time));
        }
    }
    if (kept.empty() || !limit) return std::nullopt;
    const reference_sample& nearest = time < kept.front().time ? kept.front() : kept.back();
    if (std::abs(time - nearest.time) <= *limit) return nearest.value;
    return std::nullopt;
}

}  // namespace korlix::testing
