// A growing buffer of text that is written into directly: a record's value
// goes straight to its place, without a copy through a string of its own.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace korlix {

struct text_buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// Room for `more` characters after the text; returns where they go.
inline char* room_for(text_buffer& buffer, std::size_t more) {
    if (buffer.size + more > buffer.capacity) {
        std::size_t capacity = buffer.capacity < 4096 ? 4096 : buffer.capacity;
        while (capacity < buffer.size + more) capacity *= 2;
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (buffer.size != 0) std::memcpy(grown.get(), buffer.data.get(), buffer.size);
        buffer.data = std::move(grown);
        buffer.capacity = capacity;
    }
    return buffer.data.get() + buffer.size;
}

inline void append(text_buffer& buffer, std::string_view text) {
    std::memcpy(room_for(buffer, text.size()), text.data(), text.size());
    buffer.size += text.size();
}

inline std::string_view text_of(const text_buffer& buffer) { return {buffer.data.get(), buffer.size}; }

}  // namespace korlix
