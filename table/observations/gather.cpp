#include "table/observations/gather.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/open_files.hpp"
#include "table/run/messages.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

void begin_transient_scan(transient_scan& scan, const table_options& options, const prepared_series& run) {
    begin_scan(scan.started, scan.source.file, options.source, scan_wanted(run));
    scan.begun = true;
}

bool is_ascii(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
}

// Begins the scan of the series in `series`, found before the rows are
// read in full: the second part is read meanwhile. Nothing is said here: a
// transient file that does not open is said about once the observations
// are read, as a series the code page might not hold (ASCII it holds).
void begin_scan_once_series_known(const table_options& options, const series_list& series,
                                  gathered_observations& gathered, transient_scan& scan) {
    if (options.source == "-" || !is_ascii(series.types) || !is_ascii(series.names)) return;
    if (prepare_series(series_list(series), gathered.run) != table_done) return;
    scan.source.file = open_source(path_from_argument(options.source));
    if (scan.source.file == nullptr) return;
    begin_transient_scan(scan, options, gathered.run);
}

}  // namespace

int check_observation_options(const table_options& options, time_settings& times) {
    if (const int status = read_time_settings(options, times); status != table_done) return status;
    if (options.format == table_format::workbook && !options.instructions.empty()) {
        return usage_error("an instruction file reads a CSV table: --instructions takes no workbook");
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_workbooks_built(); status != table_done) return status;
    }
    if (!options.missing.empty()) {
        const std::optional<double> missing = read_model_time(options.missing);
        if (!missing || !std::isfinite(*missing)) return usage_error("--missing takes a number, not " + in_quotes(options.missing));
        if (options.instructions.empty()) return usage_error("--missing goes with --instructions");
    }
    return table_done;
}

int gather(run_state& state, const table_options& options, const time_settings& times, gathered_observations& gathered,
           transient_scan& scan) {
    series_list series;
    if (!options.series.empty()) {
        if (const int status = collect_series(state, options.series, series); status != table_done) return status;
    }
    if (const int status = read_observation_text(state, options, observation_room, gathered.file, gathered.site_samples);
        status != table_done) {
        return status;
    }
    gathered.text = text_of(gathered.file);
    const std::span<std::byte> room(gathered.file.file.memory.get() + gathered.file.file.size,
                                    gathered.file.file.capacity - gathered.file.file.size);
    if (const int status = read_observations(gathered.text, room, gathered.site_samples, options.observations,
                                             times.start, series, gathered.set,
                                             [&] { begin_scan_once_series_known(options, series, gathered, scan); });
        status != table_done) {
        return status;
    }
    if (series.series.empty()) return usage_error("no series: the observation file holds no observations");
    if (options.format == table_format::workbook) {
        if (const int status = check_observation_workbook(gathered.set.count); status != table_done) return status;
    }
    start_naming(gathered.namer, series, gathered.set);
    // Begun early, the run has these series already: the full reading found
    // no other.
    if (!scan.begun) {
        if (const int status = prepare_series(std::move(series), gathered.run); status != table_done) return status;
        if (const int status = open_transient(state, options.source, scan.source); status != table_done) return status;
        begin_transient_scan(scan, options, gathered.run);
    }
    order_observations(gathered.set, series_count(gathered.run), times.start);
    return table_done;
}

}  // namespace korlix
