/*
 * Gathers the series of a run and converts their texts for the scan and the tables. collect_series
 * comes first, prepare_series then takes over its list, and scan_wanted reads what that has
 * filled. The vectors of run_series share one index, so their order and length must stay alike.
 */
#include "table/run_series.hpp"

#include "platform/code_page.hpp"
#include "table/messages.hpp"
#include "table/text_file.hpp"

namespace korlix {

int collect_series(const std::vector<series_source>& given, std::vector<table_series>& series) {
    std::string error;
    for (const series_source& one : given) {
        if (!one.is_file) {
            if (!add_series(one.text, series, error)) return usage_error(error);
            continue;
        }
        std::string text;
        // read_text_file has already given its message, so its status is handed on as it is.
        if (const int status = read_text_file("series file", one.text, text); status != table_done) return status;
        if (!add_series_file(text, series, error)) return usage_error(in_brackets(one.text) + " " + error);
    }
    if (series.empty()) return usage_error("the series files hold no series");
    // Checked once everything is gathered, since one name may come from both an argument and a
    // file.
    if (!names_are_unique(series, error)) return usage_error(error);
    return table_done;
}

int prepare_series(std::vector<table_series> series, run_series& run) {
    run.series = std::move(series);
    const std::size_t count = run.series.size();
    run.type_bytes.resize(count);
    run.column_names.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const table_series& one = run.series[i];
        const std::string name = series_name(one);
        if (!code_page_bytes(one.type, run.type_bytes[i]) || !code_page_bytes(name, run.column_names[i])) {
            return usage_error("series " + in_quotes(name) + ": the transient file's " + code_page_name() +
                               " cannot hold it, so no line can begin with its type and no table can name it");
        }
    }
    return table_done;
}

// `run` must outlive the result and keep its type_bytes unchanged, or the views in it dangle.
std::vector<wanted_series> scan_wanted(const run_series& run) {
    std::vector<wanted_series> wanted;
    wanted.reserve(run.series.size());
    for (std::size_t i = 0; i < run.series.size(); ++i) wanted.push_back(wanted_series{run.type_bytes[i], run.series[i].number});
    return wanted;
}

}  // namespace korlix
