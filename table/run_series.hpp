// The series of a run, from SERIES arguments and series files, made ready
// for the scan and the outputs.
#pragma once

#include <string>
#include <vector>

#include "extract/series_plan.hpp"
#include "table/options.hpp"
#include "table/series_list.hpp"

namespace korlix {

struct run_series {
    std::vector<table_series> series;      // as given, UTF-8
    std::vector<std::string> type_bytes;   // each type as the transient file holds it
    std::vector<std::string> column_names; // each name as the tables write it, in the same encoding
};

// What the scan looks for, by the same index; the views point into `run`.
std::vector<wanted_series> scan_wanted(const run_series& run);

// Adds the series of the arguments and series files, in their order, and
// checks that no name is given twice. Returns table_done, or the exit status
// after a message.
int collect_series(const std::vector<series_source>& given, std::vector<table_series>& series);

// Puts the series into the transient file's encoding (the ANSI code page on
// Windows), so that a table holds one encoding: refused (exit 2) when a
// type or name cannot be written in it.
int prepare_series(std::vector<table_series> series, run_series& run);

}  // namespace korlix
