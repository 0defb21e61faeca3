/*
 * Summarizes a transient file in one reading or in two parts: one callback fills `summary`, the
 * other a separate summary of the second part. The two are merged only when the reading reports
 * two parts, and that outcome is returned to the caller.
 */
#include "table/list/source_summary.hpp"

#include "timeaxis/time_axis.hpp"

namespace korlix {

namespace {

bool label_reads(std::string_view label, bool is_date) { return read_label(label, is_date).has_value(); }

}  // namespace

part_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                              file_summary& summary, summary_split_settings settings) {
    const byte_source whole = start_source_reading(reading, source);
    file_summary later;
    second_part_work second;
    second.read = [&later, most = settings.most_second_part_bytes](byte_source part, std::uint64_t, std::int64_t width) {
        if (summarize_part(part, width, most, label_reads, later)) return true;
        // Drops whatever a failed attempt left, so `later` holds a completed part's summary or
        // nothing.
        later = file_summary();
        return false;
    };
    const part_reading how =
        read_in_two_parts(source, argument, whole, reading.progress, settings.least_size,
                          [&summary](byte_source bytes) { summarize_transient(bytes, label_reads, summary); }, second);
    if (how == part_reading::two_parts) merge_summary(summary, std::move(later));
    return how;
}

}  // namespace korlix
