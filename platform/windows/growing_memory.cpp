#include "platform/growing_memory.hpp"

#include <cstdlib>

namespace korlix {

// The C library's heap: a large block is given back to the system when it
// is freed, and may be copied as it grows.

void* grow_memory(void* block, std::size_t& capacity, std::size_t wanted) noexcept {
    void* const grown = std::realloc(block, wanted);
    if (grown != nullptr) capacity = wanted;
    return grown;
}

// The heap's blocks hold what was asked for.
void fit_memory(void*, std::size_t&, std::size_t) noexcept {}

void free_memory(void* block, std::size_t) noexcept { std::free(block); }

}  // namespace korlix
