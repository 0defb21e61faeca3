// The C API's tables of series: korlix_table, and the record sinks that
// fill it from the scan, wide (a row per step, as korlix-table's wide table
// groups them) or long (an entry per record). A large file's second part is
// read side by side with the first: each of its pieces fills tables of its
// own, appended to the whole in the file's order once all are read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capi/growing_array.hpp"
#include "capi/korlix.h"
#include "extract/scan_transient.hpp"
#include "table/output/table_output.hpp"
#include "table/run/time_options.hpp"
#include "table/scan/source_scan.hpp"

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
    std::string joined_names;  // each name, then a NUL
    std::string joined_types;
    // While it fills: each step's time on its own axis, as times holds it.
    korlix::api::growing_array<std::uint8_t> step_axes;
    // Of korlix_steps' table alone: each step's kind (1: a date pair), and
    // its line in full, each followed by a NUL.
    std::vector<std::uint8_t> dated;
    std::string lines;
    std::vector<double> axis_times[2];  // each step's time as a model time, and in calendar seconds
};

namespace korlix::api {

// What fills a table from the scan's records, in file order.
struct table_filling {
    korlix_table* table = nullptr;
    row_grouping rows;                      // wide
    double* row = nullptr;                  // wide: the values of the row open
    std::uint64_t* records = nullptr;       // wide: the table's records by series
    std::uint64_t step_pairs = UINT64_MAX;  // long: the label pairs of the step open
    bool full_labels = false;
    // Dated steps whose time of day does not read, and the first.
    std::uint64_t odd_times = 0;
    std::string first_odd;
    bool out_of_memory = false;
    // A piece's: past this many values, its next step begins a table of its
    // own in `chunks`, so that appending frees as it copies.
    std::vector<std::unique_ptr<korlix_table>>* chunks = nullptr;
};

// An empty table of `form` for the series of `names`, `types`, `numbers`.
std::unique_ptr<korlix_table> new_table(int form, std::vector<std::string> names, std::vector<std::string> types,
                                        std::vector<std::int32_t> numbers);

// Sets `filling` up for `table`.
void start_table_filling(table_filling& filling, korlix_table& table, bool full_labels);

record_sink table_filling_sink(table_filling& filling);

// A step sink that adds a row for every pair the scan reads, with its kind
// and its line, to a table of no series.
step_sink table_steps_sink(table_filling& filling);

// The second part's pieces, each filled on its own and appended to `whole`.
struct table_pieces {
    korlix_table* whole = nullptr;
    table_filling* whole_filling = nullptr;
    struct piece {
        std::vector<std::unique_ptr<korlix_table>> chunks;
        table_filling filling;
    };
    std::vector<std::unique_ptr<piece>> pieces;  // as read: the file's last first
    std::size_t appended = 0;
};

// The output of pieces for the scan; refers to `pieces`.
part_output table_pieces_output(table_pieces& pieces);

// Places each step on the table's axis (the calendar where `times` has a
// start or the first step is dated, else model time), puts the entries
// without a number in order, and says which dated steps had a time of day
// that does not read (unless a window said so already). Throws
// std::bad_alloc when the filling ran out of memory.
void finish_table_filling(const message_sink& messages, table_filling& filling, const time_settings& times,
                          bool window_said);

}  // namespace korlix::api
