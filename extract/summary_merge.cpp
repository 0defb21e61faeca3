/*
 * Joins the summaries of two consecutive stretches into one: counts add up, and types are matched
 * by key. The order of the arguments matters, since the earlier summary keeps its first label and
 * wins ties between extremes. The later one is used up, its unmatched types being moved out.
 */
#include <algorithm>
#include <utility>

#include "extract/file_summary.hpp"

namespace korlix {

namespace {

void merge_type(type_summary& type, type_summary&& later) {
    type.blocks += later.blocks;
    type.data_lines += later.data_lines;
    add_numbers(type.numbers, later.numbers);
    type.repeats += later.repeats;
    type.no_value += later.no_value;
    // The first of equal extremes stays, as when one pass reads both.
    if (later.lowest_value && (!type.lowest_value || *later.lowest_value < *type.lowest_value)) {
        // Value and plain form change together, even to an empty form, so range_of never scales
        // the digits of a replaced extreme.
        type.lowest_value = later.lowest_value;
        type.lowest_plain = later.lowest_plain;
    }
    if (later.highest_value && (!type.highest_value || *later.highest_value > *type.highest_value)) {
        type.highest_value = later.highest_value;
        type.highest_plain = later.highest_plain;
    }
}

}  // namespace

void merge_summary(file_summary& summary, file_summary&& later) {
    // Taken before the pair counts are added, which would hide that the earlier part had no label.
    const bool labels_before = summary.date_pairs + summary.time_pairs != 0;
    const bool labels_later = later.date_pairs + later.time_pairs != 0;
    if (!labels_before && labels_later) summary.first_label = later.first_label;
    if (labels_later) summary.last_label = later.last_label;
    summary.bytes += later.bytes;
    summary.lines += later.lines;
    summary.date_pairs += later.date_pairs;
    summary.time_pairs += later.time_pairs;
    summary.odd_labels += later.odd_labels;
    add_fortran_values(summary.fortran, later.fortran);
    for (type_summary& type : later.types) {
        const auto same = std::find_if(summary.types.begin(), summary.types.end(),
                                       [&](const type_summary& known) { return known.key == type.key; });
        if (same == summary.types.end()) {
            // Appending keeps types in order of first appearance.
            summary.types.push_back(std::move(type));
        } else {
            merge_type(*same, std::move(type));
        }
    }
}

}  // namespace korlix
