// Which series a scan looks for, arranged the way the scan follows them.
//
// A series is a data type and a number. Series whose data types compare
// alike (the same first four characters, as the keyword test sees them)
// share one block state: their blocks open on the same lines and end on the
// same lines, and each series takes the first pair of a block that holds its
// number. That holds because a data line can never open such a block. A data
// type that can begin a data line (its first character a blank, a sign or a
// digit), or that begins with a NUL, gets a block state of its own for each
// of its series, exactly as a scan for that series alone would keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "extract/number_rules.hpp"

namespace korlix {

struct wanted_series {
    std::string_view type;
    std::int32_t number;
};

struct plan_entry {
    std::int32_t number;
    std::uint32_t series;  // index in the list of wanted series
};

struct series_group {
    std::string_view type;     // the data type of its series
    bool own_state = false;    // one series, with a block state of its own
    std::uint32_t first_entry = 0;
    std::uint32_t entry_count = 0;       // its entries, sorted by number
    std::uint32_t distinct_numbers = 0;
    std::uint32_t first_filter_word = 0; // its part of the key filter, when it
    std::uint32_t filter_bits_log2 = 0;  // has more than one number
    std::uint32_t first_slot = 0;        // its part of the number index, when
    std::uint32_t slots_log2 = 0;        // it has more than one number
    // Numbers that fill a range densely (the range at most four times their
    // count) are indexed directly by their offset from the lowest: a block
    // lists them in order, and the index is read in order too.
    bool dense = false;
    std::int32_t lowest = 0;
    std::uint32_t span = 0;
};

struct series_plan {
    std::span<const series_group> groups;
    std::span<const plan_entry> entries;
    // From a number to its first entry (index + 1; 0: none), for groups of
    // more than one number: by offset for dense groups, by open addressing
    // for the others.
    std::span<const std::uint32_t> number_slots;
};

// The slot where the search for `number` begins, in a table of 2^log2 slots.
constexpr std::uint32_t number_slot(std::int32_t number, std::uint32_t log2) noexcept {
    return static_cast<std::uint32_t>((static_cast<std::uint32_t>(number) * 0x9E3779B1u) >> (32 - log2));
}

// The first entry of `group` with `number`, or null.
inline const plan_entry* find_number(const series_plan& plan, const series_group& group, std::int32_t number) noexcept {
    const plan_entry* const entries = plan.entries.data();
    if (group.dense) {
        const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(number) - group.lowest);
        if (offset >= group.span) return nullptr;
        const std::uint32_t held = plan.number_slots[group.first_slot + offset];
        return held == 0 ? nullptr : entries + held - 1;
    }
    if (group.slots_log2 == 0) {
        return group.entry_count != 0 && entries[group.first_entry].number == number ? entries + group.first_entry
                                                                                     : nullptr;
    }
    const std::uint32_t mask = (std::uint32_t{1} << group.slots_log2) - 1;
    for (std::uint32_t slot = number_slot(number, group.slots_log2);; slot = (slot + 1) & mask) {
        const std::uint32_t held = plan.number_slots[group.first_slot + slot];
        if (held == 0) return nullptr;
        if (entries[held - 1].number == number) return entries + held - 1;
    }
}

// What the scan changes as it goes, sized to the plan. A line of the cache
// each, so that two scans side by side (two parts of one file) never
// write to one line: a series' record changes its group's state.
struct alignas(64) group_state {
    bool open = false;
    std::uint32_t still_wanted = 0;  // its series without a record in this block
    std::uint64_t block = 0;         // the block's serial number
    std::uint64_t blocks = 0;        // blocks of the group opened so far
};

// A date or time pair as the scan reads it: the step it begins.
struct scan_step {
    std::string_view label;      // the date or time of the step, as a record's
    std::uint32_t step_size;     // of the step in full, from the label's first character (as a record's)
    std::uint64_t pairs_before;  // date and time pairs read before this one
    bool date_label;             // a date pair (else a time pair)
};

// Where the pairs go, in file order, for a caller that lists the steps.
struct step_sink {
    void (*take)(void* context, const scan_step& step);
    void* context;
};

struct scan_scratch {
    std::span<group_state> groups;
    std::span<std::uint64_t> found_in_block;  // per series: the block that gave its record
    std::span<std::uint64_t> filter_words;
    fortran_values* fortran = nullptr;        // null: neither counted nor read whole (korlix's reading)
    const step_sink* steps = nullptr;         // null: the pairs are told to no one
};

// The first four characters of a data type as the keyword test compares
// them: fewer when the type is shorter or holds a NUL.
std::string_view type_key(std::string_view type) noexcept;

// True when the type's blocks need a state of their own per series.
bool needs_own_state(std::string_view type) noexcept;

// A plan for one series, in storage of fixed size.
struct one_series_plan {
    series_group group;
    plan_entry entry;
    group_state state;
    std::uint64_t found = 0;
    series_plan plan() const noexcept { return {{&group, 1}, {&entry, 1}, {}}; }
    scan_scratch scratch() noexcept { return {{&state, 1}, {&found, 1}, {}}; }
};

void plan_one_series(one_series_plan& storage, wanted_series series) noexcept;

// A plan for any number of series; the views point into `series`' types.
struct many_series_plan {
    std::vector<series_group> groups;
    std::vector<plan_entry> entries;
    std::vector<group_state> states;
    std::vector<std::uint64_t> found;
    std::size_t filter_word_count = 0;       // the words a scan's filters take
    std::vector<std::uint64_t> filter_words;  // as many, or none when the caller gives them
    std::vector<std::uint32_t> number_slots;
    series_plan plan() const noexcept { return {groups, entries, number_slots}; }
    scan_scratch scratch() noexcept { return {states, found, filter_words}; }
};

// Where a scan's filter words lie: in the plan, or in memory the caller
// gives each scan's scratch (filter_word_count words; a scan fills them).
// With many numbers they take megabytes, which a caller may want to take
// its own way.
enum class filter_memory { in_plan, given };

many_series_plan plan_series(std::span<const wanted_series> series, filter_memory filters = filter_memory::in_plan);

}  // namespace korlix
