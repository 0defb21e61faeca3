// A set of 32-bit numbers, compact for the node and element numbers of a
// transient file: dense ranges as bitmaps, scattered numbers as sorted lists.
// The 2^32 numbers fall into 65,536 chunks of 65,536; a chunk holds a sorted
// list of its numbers' low halves until a bitmap is smaller.
//
// Each number also keeps a stamp of the last block it was met in (16 bits:
// the stamps are cleared whenever they have gone round), so that a number
// met twice in one block is known without a second set.
// Ten million numbers take at most about 55 MiB however they lie.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace korlix {

struct number_chunk {
    std::vector<std::uint32_t> sorted;      // while it is a list: low half << 16 | stamp
    std::unique_ptr<std::uint64_t[]> bits;  // once it is a bitmap
    std::unique_ptr<std::uint16_t[]> stamps;  // of a bitmap, by low half
    std::uint32_t count = 0;
};

struct number_set {
    std::vector<std::uint32_t> chunk_of;   // 65,536 entries: chunk index + 1, 0: none
    std::vector<number_chunk> chunks;
    std::uint64_t count = 0;
    std::size_t bytes = 0;                 // about what it takes of memory
    std::uint32_t last_high = UINT32_MAX;  // the chunk used last, a shortcut
    number_chunk* last_chunk = nullptr;
    // The stamp of the last numbers added, and while they are added a
    // line at a time in rising order, the highest: a higher one cannot
    // have been met with that stamp.
    std::uint16_t last_stamp = 0;
    bool rising = false;
    std::int32_t highest_rising = 0;
};

// The stamps a block can have: 1 to 65,535 (0: never met).
inline constexpr std::uint32_t stamp_count = 65'535;

struct number_added {
    bool is_new;       // it was not in the set
    bool met_before;   // it was met before with this stamp
};

// Adds `number`, met in a block with `stamp` (1 to stamp_count).
number_added add_number_to_chunk(number_set& set, std::int32_t number, std::uint16_t stamp);

namespace number_set_detail {

// Notes that the block with `stamp` meets `first` to `last` next (in
// rising order among themselves when `in_order`); true while its numbers
// so far have all come in rising order.
inline bool note_order(number_set& set, std::uint16_t stamp, std::int32_t first, std::int32_t last, bool in_order) {
    const bool rising = in_order && (stamp != set.last_stamp || (set.rising && first > set.highest_rising));
    set.last_stamp = stamp;
    set.rising = rising;
    set.highest_rising = last;
    return rising;
}

// add_number without noting the order.
inline number_added add_unnoted(number_set& set, std::int32_t number, std::uint16_t stamp) {
    // Most numbers fall into the chunk used last, a bitmap by then.
    const std::uint32_t value = static_cast<std::uint32_t>(number) ^ 0x8000'0000u;
    number_chunk* const chunk = set.last_chunk;
    if ((value >> 16) != set.last_high || !chunk->bits) return add_number_to_chunk(set, number, stamp);
    const std::uint32_t low = value & 0xFFFF;
    std::uint16_t& last = chunk->stamps[low];
    const bool met_before = last == stamp;
    last = stamp;
    std::uint64_t& word = chunk->bits[low / 64];
    const std::uint64_t bit = std::uint64_t{1} << (low % 64);
    if ((word & bit) != 0) return {false, met_before};
    word |= bit;
    ++chunk->count;
    ++set.count;
    return {true, false};
}

// Adds the `count` consecutive numbers from `first` (at least one), new
// to the block with `stamp` as its numbers so far came in rising order
// below them, into the bitmap used last: their bits a word at a time.
// False, adding nothing, when they are not all new that way or do not
// all fall into that bitmap.
inline bool add_new_run(number_set& set, std::int32_t first, std::uint32_t count, std::uint16_t stamp) {
    const auto low_value = static_cast<std::uint32_t>(first) ^ 0x8000'0000u;
    const std::uint32_t last_value = low_value + (count - 1);
    number_chunk* const chunk = set.last_chunk;
    if (last_value < low_value || (low_value >> 16) != set.last_high || (last_value >> 16) != set.last_high ||
        !chunk->bits || !note_order(set, stamp, first, static_cast<std::int32_t>(last_value ^ 0x8000'0000u), true)) {
        return false;
    }
    const std::uint32_t low = low_value & 0xFFFF;
    const std::uint32_t end = low + count;
    std::uint64_t* const bits = chunk->bits.get();
    std::uint32_t added = 0;
    for (std::uint32_t word = low / 64; word * 64 < end; ++word) {
        // The run's bits in this word: those from `low` and below `end`.
        const std::uint32_t from = word * 64 < low ? low % 64 : 0;
        const std::uint32_t to = end - word * 64 < 64 ? end % 64 : 64;
        const std::uint64_t run = (to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
        // After a type's first block its numbers are mostly all there.
        const std::uint64_t new_bits = run & ~bits[word];
        added += new_bits == 0 ? 0 : static_cast<std::uint32_t>(std::popcount(new_bits));
        bits[word] |= run;
    }
    std::fill(chunk->stamps.get() + low, chunk->stamps.get() + end, stamp);
    chunk->count += added;
    set.count += added;
    return true;
}

// Adds the `Count` numbers of a line when they are consecutive, as
// add_new_run does; false, adding nothing, otherwise.
template <int Count>
inline bool add_new_line_run(number_set& set, const std::int32_t* numbers, std::uint16_t stamp) {
    bool consecutive = true;
    for (int i = 1; i < Count; ++i) {
        consecutive &= static_cast<std::uint32_t>(numbers[i]) - static_cast<std::uint32_t>(numbers[0]) ==
                       static_cast<std::uint32_t>(i);
    }
    return consecutive && add_new_run(set, numbers[0], Count, stamp);
}

}  // namespace number_set_detail

inline number_added add_number(number_set& set, std::int32_t number, std::uint16_t stamp) {
    number_set_detail::note_order(set, stamp, number, number, true);
    return number_set_detail::add_unnoted(set, number, stamp);
}

// Adds the `count` consecutive numbers from `first`, met in a block with
// `stamp`, when they are new to the block as its numbers so far came in
// rising order below them, and fall into the bitmap used last (as the
// numbers of a block mostly do); false, adding nothing, otherwise.
inline bool add_rising_run(number_set& set, std::int32_t first, std::uint32_t count, std::uint16_t stamp) {
    return number_set_detail::add_new_run(set, first, count, stamp);
}

// Adds the `count` numbers of `numbers` (at most 5, a line's), met in a
// block with `stamp`; returns how many were met before with it. Numbers of
// one line mostly fall into the chunk used last, a bitmap by then.
// Numbers of a block mostly come in rising order: while they do, none can
// have been met before, and the stamps need no reading.
inline int add_numbers_met(number_set& set, const std::int32_t* numbers, int count, std::uint16_t stamp) {
    if (count == 0) return 0;
    if (count == 5 && number_set_detail::add_new_line_run<5>(set, numbers, stamp)) return 0;
    std::uint32_t values[5];
    std::uint32_t other_chunk = 0;
    bool in_order = true;
    for (int i = 0; i < count; ++i) {
        values[i] = static_cast<std::uint32_t>(numbers[i]) ^ 0x8000'0000u;
        other_chunk |= (values[i] >> 16) ^ set.last_high;
        if (i != 0) in_order = in_order && numbers[i] > numbers[i - 1];
    }
    const bool rising = number_set_detail::note_order(set, stamp, numbers[0], numbers[count - 1], in_order);
    number_chunk* const chunk = set.last_chunk;
    int met = 0;
    if (other_chunk != 0 || chunk == nullptr || !chunk->bits) {
        for (int i = 0; i < count; ++i) met += number_set_detail::add_unnoted(set, numbers[i], stamp).met_before ? 1 : 0;
    } else {
        std::uint64_t* const bits = chunk->bits.get();
        std::uint16_t* const stamps = chunk->stamps.get();
        std::uint32_t added = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t low = values[i] & 0xFFFF;
            if (!rising) met += stamps[low] == stamp ? 1 : 0;
            stamps[low] = stamp;
            std::uint64_t& word = bits[low / 64];
            const std::uint64_t bit = std::uint64_t{1} << (low % 64);
            added += (word & bit) == 0 ? 1 : 0;
            word |= bit;
        }
        chunk->count += added;
        set.count += added;
    }
    return met;
}

// Forgets every stamp, before they go round.
void clear_stamps(number_set& set);

bool has_number(const number_set& set, std::int32_t number);

// Adds every number of `from` (their stamps are not kept).
void add_numbers(number_set& set, const number_set& from);

// Every number of the set, in rising order.
std::vector<std::int32_t> numbers_of(const number_set& set);

// The lowest and highest number; the set must not be empty.
std::int32_t lowest_number(const number_set& set);
std::int32_t highest_number(const number_set& set);

// Calls `visit(number)` for every number in ascending order.
template <typename Visit>
void for_each_number(const number_set& set, Visit visit);

}  // namespace korlix

#include "extract/number_set.inl"
