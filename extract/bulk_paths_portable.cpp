// The bulk paths in plain C++, for any processor: eight bytes at a time in
// a 64-bit word. Only the lines outside blocks are passed over in bulk; in a
// block, eight bytes at a time is no faster than the line-by-line rules.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extract/bulk_paths.hpp"

namespace korlix {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;
constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7fu;

// The high bit of each byte that is zero.
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept {
    return ~(((word & low_bits) + low_bits) | word) & high_bits;
}

// The high bit of each byte at or above `limit` (1 to 128 for bytes below
// 128; bytes from 128 up always have it).
constexpr std::uint64_t bytes_at_least(std::uint64_t word, unsigned limit) noexcept {
    return (((word & low_bits) + (128 - limit) * ones) | word) & high_bits;
}

// One bit per byte, from the bytes' high bits, byte 0 lowest.
constexpr std::uint64_t gather(std::uint64_t high) noexcept { return (high * 0x0002040810204081u) >> 56; }

struct portable_isa {
    // Lines are checked against their shape on the masks.
    [[maybe_unused]] static constexpr bool checks_shape_bytes = false;
    static bool fits_shape(const char*, const shape_bytes&, std::size_t) noexcept { return false; }
    struct bytes64 {
        std::uint64_t words[8];
    };
    static std::uint64_t word_of(const char* at) noexcept {
        unsigned char bytes[8];
        std::memcpy(bytes, at, 8);
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
        return word;
    }
    static bytes64 load(const char* at) noexcept {
        bytes64 loaded;
        for (int i = 0; i < 8; ++i) loaded.words[i] = word_of(at + 8 * i);
        return loaded;
    }
    static std::uint64_t equal(const bytes64& loaded, char c) noexcept {
        const std::uint64_t pattern = static_cast<unsigned char>(c) * ones;
        std::uint64_t mask = 0;
        for (int i = 0; i < 8; ++i) mask |= gather(zero_bytes(loaded.words[i] ^ pattern)) << (8 * i);
        return mask;
    }
    // Only for stretches near a line that may matter: byte by byte.
    static std::uint64_t in_range(const bytes64& loaded, unsigned char low, unsigned char high) noexcept {
        std::uint64_t mask = 0;
        for (int i = 0; i < 64; ++i) {
            const auto byte = static_cast<unsigned char>(loaded.words[i / 8] >> (8 * (i % 8)));
            mask |= std::uint64_t{byte >= low && byte <= high} << i;
        }
        return mask;
    }
    static chunk_summary summarize(const char* at, unsigned char threshold) noexcept {
        std::uint64_t at_threshold = 0;
        std::uint64_t line_ends = 0;
        const std::uint64_t line_end_pattern = '\n' * ones;
        for (std::size_t i = 0; i < chunk_bytes; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, at + i, 8);  // any byte order will do here
            at_threshold |= threshold <= 128 ? bytes_at_least(word, threshold) : word & high_bits;
            line_ends |= zero_bytes(word ^ line_end_pattern);
        }
        // Over 128 the high bit alone only says "maybe": look closer.
        if (threshold > 128 && at_threshold != 0) {
            at_threshold = 0;
            for (std::size_t i = 0; i < chunk_bytes; ++i) at_threshold |= static_cast<unsigned char>(at[i]) >= threshold;
        }
        return {at_threshold == 0, line_ends != 0};
    }
};

}  // namespace
}  // namespace korlix

#include "extract/bulk_paths.inl"

namespace korlix {

const bulk_paths& portable_bulk_paths() noexcept {
    static constexpr bulk_paths paths{pass_lines_dispatch<portable_isa>, nullptr, nullptr, nullptr, nullptr};
    return paths;
}

}  // namespace korlix
