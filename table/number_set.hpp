// A set of 32-bit numbers, compact for the node and element numbers of a
// transient file: dense ranges as bitmaps, scattered numbers as sorted lists.
// The 2^32 numbers fall into 65,536 chunks of 65,536; a chunk holds a sorted
// list of its numbers' low halves (2 bytes each) until a bitmap (8 KiB) is
// smaller. Ten million numbers take at most about 30 MiB however they lie.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace korlix {

struct number_chunk {
    std::vector<std::uint16_t> sorted;     // while it is a list
    std::unique_ptr<std::uint64_t[]> bits; // once it is a bitmap
    std::uint32_t count = 0;
};

struct number_set {
    std::vector<std::uint32_t> chunk_of;   // 65,536 entries: chunk index + 1, 0: none
    std::vector<number_chunk> chunks;
    std::uint64_t count = 0;
    std::uint32_t last_high = UINT32_MAX;  // the chunk used last, a shortcut
    number_chunk* last_chunk = nullptr;
};

// Adds `number`; true when it was not in the set.
bool add_number(number_set& set, std::int32_t number);

bool has_number(const number_set& set, std::int32_t number);

// The lowest and highest number; the set must not be empty.
std::int32_t lowest_number(const number_set& set);
std::int32_t highest_number(const number_set& set);

// Calls `visit(number)` for every number in ascending order.
template <typename Visit>
void for_each_number(const number_set& set, Visit visit);

}  // namespace korlix

#include "table/number_set.inl"
