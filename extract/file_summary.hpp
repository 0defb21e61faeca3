// What a transient file holds (what korlix-table --list reports), from one
// pass over it with the scan's own line rules and bulk paths: its header, its steps, and per data type its blocks, numbers
// and values. What --list reports.
//
// A block, here: every line outside a block and outside a date or time pair
// that is directly followed by a data line opens a block of its type, the
// line's first four characters (up to its line end) as the keyword test
// compares them; the data lines that follow belong to it. So a number listed
// for a type gives a record for that type, and a number in every block of
// a type gives one record per block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/line_reader.hpp"
#include "extract/number_rules.hpp"
#include "extract/number_set.hpp"

namespace korlix {

struct type_summary {
    std::string key;             // the type's first four characters, as the file has them
    std::string first_line;      // the text of its first block's line, trimmed, at most 40 characters
    std::uint64_t blocks = 0;
    std::uint64_t data_lines = 0;
    number_set numbers;
    std::uint64_t repeats = 0;   // numbers met again within one block
    std::optional<double> lowest_value;
    std::optional<double> highest_value;
    // The extremes again as plain decimals, while they are: a value with
    // as many decimals compares by its digits, without a division.
    std::optional<plain_decimal> lowest_plain;
    std::optional<plain_decimal> highest_plain;
    std::uint64_t no_value = 0;  // value fields that hold no number
};

struct file_summary {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::vector<std::string> header;  // up to seven lines, without their line ends
    std::int64_t number_width = 0;
    std::uint64_t date_pairs = 0;
    std::uint64_t time_pairs = 0;
    std::string first_label;
    std::string last_label;
    std::uint64_t odd_labels = 0;     // labels that are neither a number nor a date
    std::vector<type_summary> types;  // in the order their first blocks come
    // Values in Fortran's forms (read whole when the caller sets read_whole
    // before the reading).
    fortran_values fortran;
};

// Whether a step's label reads as a time on the caller's rules: a DATUM
// label (`is_date`) as a date, a ZEIT label as a number. Those that do not
// are counted (odd_labels).
using label_test = bool (*)(std::string_view label, bool is_date);

// Reads `transient` to its end.
void summarize_transient(byte_source transient, label_test label_reads, file_summary& summary);

// Reads a part of a transient file to its end: a part that begins with a
// line where a date or time pair begins, read with the number width of the
// file's header. False when it stopped early because its numbers took more
// than `most_number_bytes` of memory (0: no limit).
bool summarize_part(byte_source part, std::int64_t width, std::size_t most_number_bytes, label_test label_reads,
                    file_summary& summary);

// Adds to `summary` the summary of the part of the file that follows it
// directly, so that the two read as one pass over both.
void merge_summary(file_summary& summary, file_summary&& later);

// True when the type's key can be given as a SERIES' data type: four
// characters, none of them a colon, a comma, a quote or a line end.
bool key_is_usable(const std::string& key);

}  // namespace korlix
