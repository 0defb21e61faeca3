#include "platform/large_block.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace korlix {

namespace {

#ifdef __linux__
constexpr std::size_t large_page_bytes = std::size_t{2} << 20;
// Below a quarter of a large page, the memory rounding up wastes, and the
// time a large page takes to clear, outweigh the faults it saves.
constexpr std::size_t least_large_block = large_page_bytes / 4;
#endif

}  // namespace

// Windows: large pages need a privilege ordinary accounts lack, so blocks
// are plain memory there, as on other systems without such requests.

void large_block_free::operator()(std::byte* block) const noexcept { std::free(block); }

large_block take_large_block(std::size_t bytes) {
    void* block = nullptr;
#ifdef __linux__
    if (bytes >= least_large_block && bytes <= SIZE_MAX - large_page_bytes) {
        const std::size_t rounded = (bytes + large_page_bytes - 1) / large_page_bytes * large_page_bytes;
        block = std::aligned_alloc(large_page_bytes, rounded);
        // Only a request: without transparent huge pages the block is plain.
        if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
    }
#endif
    if (block == nullptr) block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return large_block(static_cast<std::byte*>(block));
}

}  // namespace korlix
