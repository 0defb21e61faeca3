/*
 * Splits each number, its sign bit flipped, into a high half that finds a chunk through `chunk_of`
 * and a low half that is looked up inside it. Adding makes the chunk when needed, writes into its
 * list or bitmap and keeps the counts and `bytes` in step; a list that grows too long becomes a
 * bitmap for good. Lookups take the set as const, so they go through `chunk_of` and leave the
 * last-chunk shortcut alone.
 */
#include "extract/number_set.hpp"

#include <algorithm>

namespace korlix {

namespace {

// A list longer than this takes more room than a bitmap and its stamps.
constexpr std::size_t longest_list = 32'768;

// Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF and 0
// becomes 0x80000000, so negative numbers fall into the lower chunks.
std::uint32_t biased(std::int32_t number) { return static_cast<std::uint32_t>(number) ^ 0x8000'0000u; }

number_chunk* chunk_for(number_set& set, std::uint32_t high, bool make) {
    // `last_high` starts as UINT32_MAX, which no 16-bit half equals, so the null `last_chunk` of a
    // new set is not returned here.
    if (high == set.last_high) return set.last_chunk;
    if (set.chunk_of.empty()) {
        if (!make) return nullptr;
        set.chunk_of.assign(65'536, 0);
        set.bytes += 65'536 * sizeof(std::uint32_t);
    }
    std::uint32_t& index = set.chunk_of[high];
    if (index == 0) {
        if (!make) return nullptr;
        // This may move all chunks and leave `last_chunk` dangling; it is set again below before
        // anyone can use it.
        set.chunks.emplace_back();
        set.bytes += sizeof(number_chunk);
        index = static_cast<std::uint32_t>(set.chunks.size());
    }
    set.last_high = high;
    set.last_chunk = &set.chunks[index - 1];
    return set.last_chunk;
}

std::size_t list_bytes(const number_chunk& chunk) { return chunk.sorted.capacity() * sizeof(std::uint32_t); }

void make_bitmap(number_chunk& chunk) {
    chunk.bits = std::make_unique<std::uint64_t[]>(1024);
    chunk.stamps = std::make_unique<std::uint16_t[]>(65'536);
    for (const std::uint32_t entry : chunk.sorted) {
        const std::uint32_t low = entry >> 16;
        chunk.bits[low / 64] |= std::uint64_t{1} << (low % 64);
        chunk.stamps[low] = static_cast<std::uint16_t>(entry & 0xFFFF);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not; the list then
    // counts as 0 bytes.
    std::vector<std::uint32_t>().swap(chunk.sorted);
}

// Lists grow by a quarter at a time: little room is left unused.
void insert_entry(std::vector<std::uint32_t>& sorted, std::vector<std::uint32_t>::iterator at, std::uint32_t entry) {
    if (sorted.size() == sorted.capacity()) {
        // reserve() invalidates `at`, so its place is kept as an offset. The room asked for goes
        // from 0 to 8, then from 8 to 8 + 2 + 8 = 18.
        const std::size_t offset = static_cast<std::size_t>(at - sorted.begin());
        sorted.reserve(sorted.size() + sorted.size() / 4 + 8);
        at = sorted.begin() + static_cast<std::ptrdiff_t>(offset);
    }
    sorted.insert(at, entry);
}

}  // namespace

number_added add_number_to_chunk(number_set& set, std::int32_t number, std::uint16_t stamp) {
    const std::uint32_t value = biased(number);
    number_chunk& chunk = *chunk_for(set, value >> 16, true);
    const std::uint32_t low = value & 0xFFFF;
    if (chunk.bits) {
        std::uint64_t& word = chunk.bits[low / 64];
        const std::uint64_t bit = std::uint64_t{1} << (low % 64);
        std::uint16_t& last = chunk.stamps[low];
        const bool met_before = last == stamp;
        last = stamp;
        if ((word & bit) != 0) return {false, met_before};
        word |= bit;
    } else {
        // Numbers mostly come in ascending order: the end first.
        auto at = chunk.sorted.end();
        if (!chunk.sorted.empty() && (chunk.sorted.back() >> 16) >= low) {
            // `low << 16` is the smallest entry `low` can have, so the search finds it whatever
            // its stamp. The last entry is known not to lie below it, so `at` is not the end and
            // can be read.
            at = std::lower_bound(chunk.sorted.begin(), chunk.sorted.end(), low << 16);
            if ((*at >> 16) == low) {
                const bool met_before = (*at & 0xFFFF) == stamp;
                *at = low << 16 | stamp;
                return {false, met_before};
            }
        }
        const std::size_t bytes_before = list_bytes(chunk);
        insert_entry(chunk.sorted, at, low << 16 | stamp);
        if (chunk.sorted.size() > longest_list) {
            make_bitmap(chunk);
            set.bytes += 1024 * sizeof(std::uint64_t) + 65'536 * sizeof(std::uint16_t);
        }
        // After a change to a bitmap the list's bytes are 0, so this takes off what the old list
        // held.
        set.bytes = set.bytes + list_bytes(chunk) - bytes_before;
    }
    ++chunk.count;
    ++set.count;
    return {true, false};
}

void clear_stamps(number_set& set) {
    for (number_chunk& chunk : set.chunks) {
        if (chunk.stamps) std::fill(chunk.stamps.get(), chunk.stamps.get() + 65'536, 0);
        // Low halves are unique within a list, so zeroing the stamps keeps it sorted.
        for (std::uint32_t& entry : chunk.sorted) entry &= 0xFFFF'0000u;
    }
}

void add_numbers(number_set& set, const number_set& from) {
    // Numbers already in `set` also have their stamp replaced by 1.
    for_each_number(from, [&](std::int32_t number) { add_number(set, number, 1); });
}

bool has_number(const number_set& set, std::int32_t number) {
    const std::uint32_t value = biased(number);
    if (set.chunk_of.empty() || set.chunk_of[value >> 16] == 0) return false;
    const number_chunk& chunk = set.chunks[set.chunk_of[value >> 16] - 1];
    const std::uint32_t low = value & 0xFFFF;
    if (chunk.bits) return (chunk.bits[low / 64] >> (low % 64) & 1) != 0;
    const auto at = std::lower_bound(chunk.sorted.begin(), chunk.sorted.end(), low << 16);
    // Unlike when adding, the search can reach the end here, so that is tested first.
    return at != chunk.sorted.end() && (*at >> 16) == low;
}

std::vector<std::int32_t> numbers_of(const number_set& set) {
    std::vector<std::int32_t> numbers;
    numbers.reserve(static_cast<std::size_t>(set.count));
    // A set that never had a number has no `chunk_of` to index, and the loop ends at once.
    for (std::uint32_t high = 0; high < 65'536 && !set.chunk_of.empty(); ++high) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        if (!chunk.bits) {
            for (const std::uint32_t entry : chunk.sorted) numbers.push_back(number_from(high, entry >> 16));
            continue;
        }
        for (std::uint32_t word = 0; word < 1024; ++word) {
            // `bits & (bits - 1)` drops the lowest set bit: 0b10100 in word 3 gives low halves 194
            // and then 196.
            for (std::uint64_t bits = chunk.bits[word]; bits != 0; bits &= bits - 1) {
                numbers.push_back(number_from(high, word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits))));
            }
        }
    }
    return numbers;
}

std::int32_t lowest_number(const number_set& set) {
    for (std::uint32_t high = 0; high < 65'536; ++high) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        // A chunk is made only to take a number straight away, so a chunk without a bitmap has at
        // least one entry.
        if (!chunk.bits) return number_from(high, chunk.sorted.front() >> 16);
        for (std::uint32_t word = 0; word < 1024; ++word) {
            if (chunk.bits[word] != 0) {
                return number_from(high, word * 64 + static_cast<std::uint32_t>(std::countr_zero(chunk.bits[word])));
            }
        }
    }
    return 0;
}

std::int32_t highest_number(const number_set& set) {
    // The test comes before the decrement, so the body sees 65,535 down to 0 and the unsigned
    // counter does not wrap inside it.
    for (std::uint32_t high = 65'536; high-- > 0;) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        if (!chunk.bits) return number_from(high, chunk.sorted.back() >> 16);
        for (std::uint32_t word = 1024; word-- > 0;) {
            if (chunk.bits[word] != 0) {
                // With bit 5 the highest in word 2, 58 zeros lead: 128 + 63 - 58 = 133.
                return number_from(high, word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(chunk.bits[word])));
            }
        }
    }
    return 0;
}

}  // namespace korlix
