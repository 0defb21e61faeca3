// Memory for an array that grows at its end to any size, such as a table
// of every node of a large file: small arrays come from the C library's
// heap; past a megabyte the array takes address space of its own from the
// system, much more than it holds, and grows into it without a call and
// without being copied (its pages come as they are first written, large
// ones where the system gives them); freed, it is given back at once, so
// that memory neither array uses never stands beside another.
#pragma once

#include <cstddef>

namespace korlix {

// `block` (null, or what this returned before with `capacity` bytes) with
// room for at least `wanted` bytes (more than `capacity`), its first
// `capacity` bytes kept; `capacity` takes the room it has now. Null when
// there is no memory (`block` then stays as it was).
void* grow_memory(void* block, std::size_t& capacity, std::size_t wanted) noexcept;

// Gives back what `block` (of `capacity` bytes) holds beyond its first
// `used` bytes, in place: a finished array keeps address space in
// proportion to what it holds. `capacity` takes what it keeps.
void fit_memory(void* block, std::size_t& capacity, std::size_t used) noexcept;

// Frees `block` of `capacity` bytes (null: nothing).
void free_memory(void* block, std::size_t capacity) noexcept;

}  // namespace korlix
