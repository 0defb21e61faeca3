// An array of plain values that grows at its end, owned: the arrays of the
// library's results, which callers take without copying them again. It
// grows with realloc, which for a large block remaps its pages where the
// system can (Linux) instead of copying them, so that a table of gigabytes
// never stands in memory twice.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace korlix::api {

template <class T>
struct growing_array {
    static_assert(std::is_trivially_copyable_v<T>);
    struct release {
        void operator()(T* values) const noexcept { std::free(values); }
    };
    std::unique_ptr<T, release> values;
    std::size_t size = 0;
    std::size_t capacity = 0;

    T* data() const noexcept { return values.get(); }
    T& operator[](std::size_t i) const noexcept { return values.get()[i]; }
};

// Room for `count` more values at the end; returns where they begin (not
// initialised). Throws std::bad_alloc when there is no memory.
template <class T>
T* grow(growing_array<T>& array, std::size_t count) {
    if (array.capacity - array.size < count) {
        std::size_t capacity = array.capacity < 1024 ? 1024 : array.capacity + array.capacity / 2;
        if (capacity < array.size + count) capacity = array.size + count;
        void* grown = std::realloc(array.values.get(), capacity * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        (void)array.values.release();
        array.values.reset(static_cast<T*>(grown));
        array.capacity = capacity;
    }
    T* const at = array.values.get() + array.size;
    array.size += count;
    return at;
}

template <class T>
void push(growing_array<T>& array, T value) {
    *grow(array, 1) = value;
}

}  // namespace korlix::api
