// The series of a run, from SERIES arguments and series files, made ready
// for the scan and the outputs.
#pragma once

#include <string>
#include <vector>

#include "extract/series_plan.hpp"
#include "table/run/options.hpp"
#include "table/run/run_state.hpp"
#include "table/run/series_list.hpp"

namespace korlix {

struct prepared_series {
    series_list list;                    // as given, UTF-8
    std::vector<std::string> type_bytes; // each type of the list as the transient file holds it
    std::vector<std::string> name_bytes; // each given name as the tables write it, in the same encoding
};

inline std::size_t series_count(const prepared_series& run) {
    return run.list.series.size();
}

inline const std::string& series_type_bytes(const prepared_series& run, std::size_t i) {
    return run.type_bytes[run.list.series[i].type];
}

// Its name as the tables write it: the given name, or TYPE:NUMBER, in the
// transient file's encoding.
std::string column_name(const prepared_series& run, std::size_t i);

// What the scan looks for, by the same index; the views point into `run`.
std::vector<wanted_series> scan_wanted(const prepared_series& run);

// Adds the series of the arguments and series files, in their order, and
// checks that no name is given twice. Returns table_done, or the exit status
// after a message.
int collect_series(run_state& run, const std::vector<series_source>& given, series_list& list);

// Puts the series into the transient file's encoding (the ANSI code page on
// Windows), so that a table holds one encoding: refused (exit 2) when a
// type or name cannot be written in it.
// `names_in_code_page` false: a name that the code page cannot hold is
// kept as UTF-8 (a library's caller, to whom no file is written).
int prepare_series(const message_sink& messages, series_list list, prepared_series& run,
                   bool names_in_code_page = true);

}  // namespace korlix
