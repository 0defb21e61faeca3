// A table file's writing: a wide table or a long list, and, for a large
// file read in two parts side by side, the rows of the second part's pieces
// written on its own thread into scratch files, whose text follows the
// first part's rows once all are done.
#pragma once

#include <cstdio>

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

struct table_writing {
    table_writer whole;          // the table: the first part's rows, then the second part's
    table_writer second;         // the rows of a piece of the second part, into its scratch file
    value_writer second_values;  // what the second part's pieces wrote, for the messages
    bool whole_finished = false; // its last row written, the second part's rows after it
    bool second_lost = false;    // the scratch file could not be read back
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
