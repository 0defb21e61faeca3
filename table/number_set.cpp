/*
 * Stores 32-bit numbers in chunks picked by their upper 16 bits, each a sorted list that becomes a
 * bitmap once it grows past 4096 entries and then stays one. Adding goes through chunk_for, which
 * makes chunks on demand and remembers the last one used; lookups and the two extremes read the
 * index table directly and change nothing. A new chunk gets its first number at once, so a chunk
 * in the table is never empty.
 */
#include "table/number_set.hpp"

#include <algorithm>

namespace korlix {

namespace {

// A list longer than this takes more room than a bitmap.
constexpr std::size_t longest_list = 4096;

// Flips the sign bit so that unsigned order matches signed order: -1 becomes 0x7FFFFFFF and 0
// becomes 0x80000000. Walking the chunks upwards therefore meets the negative numbers first.
std::uint32_t biased(std::int32_t number) { return static_cast<std::uint32_t>(number) ^ 0x8000'0000u; }

number_chunk* chunk_for(number_set& set, std::uint32_t high, bool make) {
    // UINT32_MAX, the value before first use, cannot equal a 16-bit half, so a new set does not
    // take this shortcut.
    if (high == set.last_high) return set.last_chunk;
    if (set.chunk_of.empty()) {
        if (!make) return nullptr;
        set.chunk_of.assign(65'536, 0);
    }
    std::uint32_t& index = set.chunk_of[high];
    if (index == 0) {
        if (!make) return nullptr;
        set.chunks.emplace_back();
        index = static_cast<std::uint32_t>(set.chunks.size());
        // The vector may have moved its chunks.
        set.last_high = UINT32_MAX;
    }
    set.last_high = high;
    set.last_chunk = &set.chunks[index - 1];
    return set.last_chunk;
}

// 1024 words hold 65,536 bits; a low half of 130 goes to word 2, bit 2. Swapping with an empty
// vector gives the list's memory back, which clear() would not.
void make_bitmap(number_chunk& chunk) {
    chunk.bits = std::make_unique<std::uint64_t[]>(1024);
    for (const std::uint16_t low : chunk.sorted) chunk.bits[low / 64] |= std::uint64_t{1} << (low % 64);
    std::vector<std::uint16_t>().swap(chunk.sorted);
}

}  // namespace

bool add_number(number_set& set, std::int32_t number) {
    const std::uint32_t value = biased(number);
    number_chunk& chunk = *chunk_for(set, value >> 16, true);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    if (chunk.bits) {
        std::uint64_t& word = chunk.bits[low / 64];
        const std::uint64_t bit = std::uint64_t{1} << (low % 64);
        if ((word & bit) != 0) return false;
        word |= bit;
    } else {
        // Numbers mostly come in ascending order: the end first.
        auto at = chunk.sorted.end();
        // The last entry is at least `low` here, so lower_bound finds an entry and `*at` can be
        // read.
        if (!chunk.sorted.empty() && chunk.sorted.back() >= low) {
            at = std::lower_bound(chunk.sorted.begin(), chunk.sorted.end(), low);
            if (*at == low) return false;
        }
        chunk.sorted.insert(at, low);
        if (chunk.sorted.size() > longest_list) make_bitmap(chunk);
    }
    ++chunk.count;
    ++set.count;
    return true;
}

bool has_number(const number_set& set, std::int32_t number) {
    const std::uint32_t value = biased(number);
    if (set.chunk_of.empty() || set.chunk_of[value >> 16] == 0) return false;
    const number_chunk& chunk = set.chunks[set.chunk_of[value >> 16] - 1];
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    if (chunk.bits) return (chunk.bits[low / 64] >> (low % 64) & 1) != 0;
    return std::binary_search(chunk.sorted.begin(), chunk.sorted.end(), low);
}

// Needs a set that was added to: chunk_of is indexed without a check and stays empty until the
// first number.
std::int32_t lowest_number(const number_set& set) {
    std::int32_t lowest = 0;
    bool found = false;
    for (std::uint32_t high = 0; high < 65'536 && !found; ++high) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        if (chunk.bits) {
            for (std::uint32_t word = 0; word < 1024; ++word) {
                if (chunk.bits[word] != 0) {
                    lowest = number_from(high, word * 64 + static_cast<std::uint32_t>(std::countr_zero(chunk.bits[word])));
                    break;
                }
            }
        } else {
            lowest = number_from(high, chunk.sorted.front());
        }
        found = true;
    }
    return lowest;
}

std::int32_t highest_number(const number_set& set) {
    for (std::uint32_t high = 65'536; high-- > 0;) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        if (!chunk.bits) return number_from(high, chunk.sorted.back());
        for (std::uint32_t word = 1024; word-- > 0;) {
            if (chunk.bits[word] != 0) {
                // With bit 5 the highest in word 2 there are 58 leading zeros: 128 + 63 - 58 =
                // 133.
                return number_from(high, word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(chunk.bits[word])));
            }
        }
    }
    return 0;
}

}  // namespace korlix
