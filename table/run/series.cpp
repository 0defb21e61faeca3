/*
 * Takes the series from the options to the form the scan and the tables use. collect_series parses
 * arguments and series files into one list; prepare_series then takes that list over and encodes
 * its types and names. column_name and scan_wanted read the encoded bytes by series index, so they
 * need prepare_series to have run.
 */
#include "table/run/series.hpp"

#include "platform/code_page.hpp"
#include "table/run/messages.hpp"
#include "table/run/text_file.hpp"

namespace korlix {

int collect_series(run_state& run, const std::vector<series_source>& given, series_list& list) {
    std::string error;
    for (const series_source& one : given) {
        if (!one.is_file) {
            if (!add_series(one.text, list, error)) return usage_error(run.messages, error);
            continue;
        }
        std::string text;
        if (const int status = read_text_file(run, "series file", one.text, text); status != table_done) return status;
        if (!add_series_file(text, list, error)) return usage_error(run.messages, in_brackets(one.text) + " " + error);
    }
    // An accepted SERIES argument adds at least one series, so with arguments given the list
    // cannot be empty here.
    if (list.series.empty()) return usage_error(run.messages, "the series files hold no series");
    // Checked once at the end, since an argument and a file may give the same name.
    if (!names_are_unique(list, error)) return usage_error(run.messages, error);
    return table_done;
}

int prepare_series(const message_sink& messages, series_list list, prepared_series& run, bool names_in_code_page) {
    run.list = std::move(list);
    const series_list& given = run.list;
    std::vector<bool> type_held(given.types.size());
    std::vector<bool> name_held(given.names.size());
    run.type_bytes.resize(given.types.size());
    run.name_bytes.resize(given.names.size());
    bool all_held = true;
    // Each type is converted once, however many numbers it has; the series refer to it by index.
    for (std::size_t t = 0; t < given.types.size(); ++t) {
        type_held[t] = code_page_bytes(given.types[t], run.type_bytes[t]);
        all_held = all_held && type_held[t];
    }
    for (std::size_t n = 0; n < given.names.size(); ++n) {
        name_held[n] = code_page_bytes(given.names[n], run.name_bytes[n]);
        // Only names are let off: a type has to match the file's own bytes, so it must be held in
        // either case.
        if (!names_in_code_page && !name_held[n]) {
            run.name_bytes[n] = given.names[n];  // never written to a file: UTF-8 will do
            name_held[n] = true;
        }
        all_held = all_held && name_held[n];
    }
    if (all_held) return table_done;
    // Name the first series that cannot be written.
    for (std::size_t i = 0; i < given.series.size(); ++i) {
        const table_series& one = given.series[i];
        if (type_held[one.type] && (one.name == no_name || name_held[one.name])) continue;
        return usage_error(messages,
                           "series " + in_quotes(series_name(given, i)) + ": the transient file's " + code_page_name() +
                               " cannot hold it, so no line can begin with its type and no table can name it");
    }
    // Reached when what cannot be held belongs to no series of the list, which is no reason to
    // refuse.
    return table_done;
}

std::string column_name(const prepared_series& run, std::size_t i) {
    const table_series& one = run.list.series[i];
    // Type "Q" with number 5 and no name gives "Q:5".
    return one.name == no_name ? run.type_bytes[one.type] + ":" + std::to_string(one.number) : run.name_bytes[one.name];
}

std::vector<wanted_series> scan_wanted(const prepared_series& run) {
    std::vector<wanted_series> wanted;
    wanted.reserve(series_count(run));
    // The wanted series refer to type_bytes, so `run` must outlive them with those strings
    // unchanged.
    for (const table_series& one : run.list.series) wanted.push_back(wanted_series{run.type_bytes[one.type], one.number});
    return wanted;
}

}  // namespace korlix
