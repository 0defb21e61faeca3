// A growing buffer of text that is written into directly: a record's value
// goes straight to its place, without a copy through a string of its own.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "extract/number_rules.hpp"
#include "platform/large_block.hpp"

namespace korlix {

// Its memory is a large block: a buffer of megabytes takes large pages,
// where the system gives them, instead of a page fault every 4 KiB.
struct text_buffer {
    large_block memory;
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// Room for `more` characters after the text; returns where they go.
inline char* room_for(text_buffer& buffer, std::size_t more) {
    if (buffer.size + more > buffer.capacity) {
        std::size_t capacity = buffer.capacity < 4096 ? 4096 : buffer.capacity;
        while (capacity < buffer.size + more) capacity *= 2;
        large_block grown = take_large_block(capacity);
        if (buffer.size != 0) std::memcpy(grown.get(), buffer.data, buffer.size);
        buffer.memory = std::move(grown);
        buffer.data = reinterpret_cast<char*>(buffer.memory.get());
        buffer.capacity = capacity;
    }
    return buffer.data + buffer.size;
}

// Puts `text` at `to` and returns where it ends; a short text (as cells
// mostly are) is copied as two pieces that may overlap, without a call,
// reading and writing none past it, as the number rules copy digits.
inline char* put_text(char* to, std::string_view text) noexcept {
    struct sixteen_bytes {
        char bytes[16];
    };
    const std::size_t count = text.size();
    if (count <= 16) {
        plain_decimal_detail::copy_short(to, text.data(), count);
    } else if (count <= 32) {
        plain_decimal_detail::copy_two_words<sixteen_bytes>(to, text.data(), count);
    } else {
        std::memcpy(to, text.data(), count);
    }
    return to + count;
}

inline void append(text_buffer& buffer, std::string_view text) {
    if (text.empty()) return;  // a buffer not yet grown has no place to copy to
    std::memcpy(room_for(buffer, text.size()), text.data(), text.size());
    buffer.size += text.size();
}

inline std::string_view text_of(const text_buffer& buffer) { return {buffer.data, buffer.size}; }

}  // namespace korlix
