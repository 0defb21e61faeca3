#include "timeaxis/interpolation.hpp"

namespace korlix {

void start_observations(observation_times& series, std::span<const double> times, std::span<bracket> brackets) {
    series.times = times;
    series.brackets = brackets;
    series.settled = 0;
    series.last = no_record;
    series.time_went_back = 0;
}

bool add_record(observation_times& series, sample record) {
    const std::span<const double> times = series.times;
    bool went_back = false;
    if (is_record(series.last) && record.time <= series.last.time) {
        went_back = record.time < series.last.time;
        if (went_back) ++series.time_went_back;
        // The settled observations whose right record is now replaced: a
        // suffix of them, as right records ascend with the observations.
        std::size_t first = series.settled;
        while (first > 0 && series.brackets[first - 1].after.time >= record.time) --first;
        // Those before the record keep their left record and take this one
        // as their right; the others are open again (their brackets are
        // written again when they are settled).
        std::size_t at = first;
        for (; at < series.settled && times[at] < record.time; ++at) series.brackets[at].after = record;
        series.settled = at;
    } else {
        // Observations up to the record's time lie between the last record
        // and this one.
        for (; series.settled < times.size() && times[series.settled] < record.time; ++series.settled) {
            series.brackets[series.settled] = bracket{series.last, record};
        }
    }
    // Observations at the record's time take it on both sides.
    for (; series.settled < times.size() && times[series.settled] == record.time; ++series.settled) {
        series.brackets[series.settled] = bracket{record, record};
    }
    series.last = record;
    return went_back;
}

void clear_records(observation_times& series) {
    series.settled = 0;
    series.last = no_record;
}

void finish_observations(observation_times& series) {
    for (; series.settled < series.times.size(); ++series.settled) {
        series.brackets[series.settled] = bracket{series.last, no_record};
    }
}

}  // namespace korlix
