// The template part of number_set.hpp.
#include <bit>

namespace korlix {

// Chunks hold numbers as unsigned values biased by 2^31, so that ascending
// chunk indexes are ascending numbers.
inline std::int32_t number_from(std::uint32_t high, std::uint32_t low) {
    return static_cast<std::int32_t>(((high << 16) | low) ^ 0x8000'0000u);
}

template <typename Visit>
void for_each_number(const number_set& set, Visit visit) {
    if (set.chunk_of.empty()) return;
    for (std::uint32_t high = 0; high < 65'536; ++high) {
        const std::uint32_t index = set.chunk_of[high];
        if (index == 0) continue;
        const number_chunk& chunk = set.chunks[index - 1];
        if (chunk.bits) {
            for (std::uint32_t word = 0; word < 1024; ++word) {
                for (std::uint64_t bits = chunk.bits[word]; bits != 0; bits &= bits - 1) {
                    visit(number_from(high, word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits))));
                }
            }
        } else {
            for (const std::uint32_t entry : chunk.sorted) visit(number_from(high, entry >> 16));
        }
    }
}

}  // namespace korlix
