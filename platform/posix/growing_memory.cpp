#include "platform/growing_memory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace korlix {

namespace {

// Smaller blocks come from the heap.
constexpr std::size_t least_mapped = std::size_t{1} << 20;
// Mapped blocks begin at a large page, and hold at least this much.
constexpr std::size_t large_page = std::size_t{2} << 20;
constexpr std::size_t least_reserved = std::size_t{1} << 30;

std::size_t rounded_up(std::size_t bytes) { return (bytes + large_page - 1) / large_page * large_page; }

// `bytes` (a multiple of a large page) of address space at a large page;
// pages are taken as they are written.
void* reserve(std::size_t bytes) noexcept {
    const std::size_t mapped = bytes + large_page;
    void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (at + large_page - 1) / large_page * large_page;
    if (aligned != at) munmap(start, aligned - at);
    if (const std::size_t after = mapped - (aligned - at) - bytes; after != 0) {
        munmap(reinterpret_cast<void*>(aligned + bytes), after);
    }
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* grow_memory(void* block, std::size_t& capacity, std::size_t wanted) noexcept {
    if (wanted < least_mapped) {
        void* const grown = std::realloc(block, wanted);
        if (grown != nullptr) capacity = wanted;
        return grown;
    }
    // Four times as much as wanted, or a gigabyte: address space is cheap;
    // where the system will not give that much, what is wanted.
    std::size_t room = rounded_up(wanted > least_reserved / 4 ? 4 * wanted : least_reserved);
    void* grown = reserve(room);
    if (grown == nullptr) grown = reserve(room = rounded_up(wanted));
    if (grown == nullptr) return nullptr;
    if (capacity >= least_mapped) {
#if defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
        // The pages move, not their bytes.
        if (mremap(block, capacity, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) {
            munmap(grown, room);
            return nullptr;
        }
#else
        std::memcpy(grown, block, capacity);
        munmap(block, capacity);
#endif
    } else if (block != nullptr) {
        std::memcpy(grown, block, capacity);
        std::free(block);
    }
    capacity = room;
    return grown;
}

void fit_memory(void* block, std::size_t& capacity, std::size_t used) noexcept {
    if (block == nullptr || capacity < least_mapped) return;
    // A mapped block stays one, of at least least_mapped bytes, so that
    // free_memory knows it; whole large pages are given back.
    const std::size_t kept = std::max(rounded_up(used), rounded_up(least_mapped));
    if (kept >= capacity) return;
    munmap(static_cast<char*>(block) + kept, capacity - kept);
    capacity = kept;
}

void free_memory(void* block, std::size_t capacity) noexcept {
    if (block == nullptr) return;
    if (capacity >= least_mapped) {
        munmap(block, capacity);
    } else {
        std::free(block);
    }
}

}  // namespace korlix
