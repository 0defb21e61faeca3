// The C API's tables of series: korlix_table, and the record sinks that
// fill it from the scan, wide (a row per step, as korlix-table's wide table
// groups them) or long (an entry per record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capi/growing_array.hpp"
#include "capi/korlix.h"
#include "extract/scan_transient.hpp"
#include "table/output/table_output.hpp"
#include "table/run/time_options.hpp"
#include "table/run/time_window.hpp"

struct korlix_table {
    std::uint32_t tag = 0;
    int form = KORLIX_WIDE;
    std::size_t series = 0;
    std::size_t steps = 0;
    korlix::api::growing_array<double> values;
    korlix::api::growing_array<std::uint64_t> no_number;      // entries whose value field held no number
    korlix::api::growing_array<std::uint64_t> record_steps;   // long
    korlix::api::growing_array<std::uint32_t> record_series;  // long
    korlix::api::growing_array<double> times;                 // a step's
    int time_axis = KORLIX_MODEL_TIME;
    std::string label_text;
    korlix::api::growing_array<std::uint64_t> label_ends;
    std::vector<std::string> names;  // UTF-8
    std::vector<std::string> types;
    std::vector<std::int32_t> numbers;
    std::vector<std::uint64_t> records;
    std::vector<std::string> warnings;
};

namespace korlix::api {

// What fills a table from the scan's records, in file order.
struct table_filling {
    korlix_table* table = nullptr;
    row_grouping rows;                        // wide
    std::uint64_t step_pairs = UINT64_MAX;    // long: the label pairs of the step open
    bool full_labels = false;
    const time_settings* times = nullptr;
    step_placer placer;                       // the steps' times
    bool axis_chosen = false;
};

// Sets `filling` up for `table`, whose form and series are set.
void start_table_filling(table_filling& filling, korlix_table& table, const time_settings& times, bool full_labels);

record_sink table_filling_sink(table_filling& filling);

// Puts the entries without a number in order; says which dated steps had a
// time of day that does not read (unless a window said so already).
void finish_table_filling(table_filling& filling, bool window_said);

}  // namespace korlix::api
