// An array of plain values that grows at its end, owned: the arrays of the
// library's results, which callers take without copying them again. Its
// memory grows in place where the system can (platform/growing_memory), so
// that a table of gigabytes never stands in memory twice.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/growing_memory.hpp"

namespace korlix::api {

template <class T>
struct growing_array {
    static_assert(std::is_trivially_copyable_v<T>);
    T* values = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    growing_array() = default;
    growing_array(const growing_array&) = delete;
    growing_array& operator=(const growing_array&) = delete;
    growing_array(growing_array&& other) noexcept
        : values(std::exchange(other.values, nullptr)), size(std::exchange(other.size, 0)),
          capacity(std::exchange(other.capacity, 0)) {}
    growing_array& operator=(growing_array&& other) noexcept {
        if (this != &other) {
            free_memory(values, capacity * sizeof(T));
            values = std::exchange(other.values, nullptr);
            size = std::exchange(other.size, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }
    ~growing_array() { free_memory(values, capacity * sizeof(T)); }

    T* data() const noexcept { return values; }
    T& operator[](std::size_t i) const noexcept { return values[i]; }
};

// Room for `count` more values at the end; returns where they begin (not
// initialised). Throws std::bad_alloc when there is no memory.
template <class T>
T* grow(growing_array<T>& array, std::size_t count) {
    if (array.capacity - array.size < count) {
        std::size_t wanted = array.capacity < 1024 ? 1024 : array.capacity + array.capacity / 2;
        if (wanted < array.size + count) wanted = array.size + count;
        std::size_t bytes = array.capacity * sizeof(T);
        void* const grown = grow_memory(array.values, bytes, wanted * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        array.values = static_cast<T*>(grown);
        array.capacity = bytes / sizeof(T);
    }
    T* const at = array.values + array.size;
    array.size += count;
    return at;
}

// Gives back the room beyond the values: a finished result's arrays.
template <class T>
void fit(growing_array<T>& array) noexcept {
    std::size_t bytes = array.capacity * sizeof(T);
    fit_memory(array.values, bytes, array.size * sizeof(T));
    array.capacity = bytes / sizeof(T);
}

template <class T>
void push(growing_array<T>& array, T value) {
    *grow(array, 1) = value;
}

// Appends `from`'s values.
template <class T>
void append(growing_array<T>& into, const growing_array<T>& from) {
    if (from.size != 0) std::memcpy(grow(into, from.size), from.data(), from.size * sizeof(T));
}

}  // namespace korlix::api
