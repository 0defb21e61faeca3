// A table file's writing: a wide table or a long list, and, for a large
// file read in parts side by side, the rows of each piece written on its
// helper's thread into a scratch file, whose text follows the first part's
// rows, in the file's order, once all are done.
#pragma once

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "table/output/table_output.hpp"
#include "table/run/series.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

// How a table is written.
struct table_form {
    bool is_wide = true;
    bool header = true;
    bool full_labels = false;
    value_digits digits = value_digits::six;
};

struct table_writer {
    table_form form;
    wide_table wide;
    long_list list;
};

// The pieces written at once, by as many helpers.
inline constexpr std::size_t most_piece_writers = 7;

struct table_writing {
    table_writer whole;  // the table: the first part's rows, then the pieces'
    // The rows of each helper's piece, into the piece's scratch file.
    std::array<table_writer, most_piece_writers> pieces;
    std::mutex mutex;                        // for piece_values
    std::vector<value_writer> piece_values;  // what each piece wrote, by the piece's number
    value_writer second_values;  // what the pieces appended wrote, in the file's order, for the messages
    bool whole_finished = false; // its last row written, the pieces' rows after it
    bool second_lost = false;    // a scratch file could not be read back
};

// Starts the table in `out`; returns the sink of its records.
record_sink start_table_writing(table_writing& writing, const table_form& form, std::FILE* out,
                                const prepared_series& run);

// What the table's values hid (values other than zero written as zero),
// over both parts, in the file's order.
value_writer table_values(const table_writing& writing);

// How the second part writes its own rows; refers to `writing` and `run`.
part_output second_part_output(table_writing& writing, const prepared_series& run);

// Writes what is still open or buffered; false when the second part's rows
// were lost (a write that failed shows in the table's file).
bool finish_table_writing(table_writing& writing);

}  // namespace korlix
