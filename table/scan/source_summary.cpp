#include "table/scan/source_summary.hpp"

#include "timeaxis/time_axis.hpp"

namespace korlix {

namespace {

bool label_reads(std::string_view label, bool is_date) { return read_step_time(label, is_date).has_value(); }

// The memory a summary's numbers take.
std::size_t number_bytes(const file_summary& summary) {
    std::size_t bytes = 0;
    for (const type_summary& type : summary.types) bytes += type.numbers.bytes;
    return bytes;
}

}  // namespace

part_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                              file_summary& summary, summary_split_settings settings, progress_report report) {
    const byte_source whole = start_source_reading(reading, source, report);
    // The pieces of the second part, come from the file's end: each joins
    // those after it, within the limit on their numbers together.
    file_summary later;
    second_part_work second;
    second.read = [&later, most = settings.most_second_part_bytes,
                   read_whole = summary.fortran.read_whole](byte_source piece, std::uint64_t, std::int64_t width) {
        // 0: no limit, for the piece either.
        const std::size_t used = number_bytes(later);
        if (most != 0 && used >= most) return false;
        file_summary read;
        read.fortran.read_whole = read_whole;
        if (!summarize_part(piece, width, most == 0 ? 0 : most - used, label_reads, read)) return false;
        merge_summary(read, std::move(later));
        later = std::move(read);
        return true;
    };
    const part_reading how =
        read_in_two_parts(source, argument, whole, reading.progress, part_sizes{settings.least_size, settings.least_piece, settings.threads},
                          [&summary](byte_source bytes) { summarize_transient(bytes, label_reads, summary); }, second);
    if (how == part_reading::two_parts) merge_summary(summary, std::move(later));
    return how;
}

bool summarize_open_source(const run_state& run, const std::string& argument, std::FILE* source, file_summary& summary,
                           unsigned threads, bool* stopped) {
    source_reading reading;
    summary_split_settings split;
    split.threads = scan_threads(threads);
    const part_reading how = summarize_source(source, argument, reading, summary, split, run.progress);
    end_source_reading(reading);
    if (stopped != nullptr) *stopped = reading.progress.stopped;
    return transient_was_read(run.messages, source, argument, reading.failure, how == part_reading::changed) &&
           !reading.progress.stopped;
}

}  // namespace korlix
