// Memory for large arrays that are filled soon after they are taken.
//
// Where the system backs memory with large pages on request (Linux's
// transparent huge pages), a large block is aligned to them and asks for
// them: touching it then costs a page fault every 2 MiB instead of every
// 4 KiB, which matters where a fault is slow (in some virtual machines it
// takes over 10 microseconds). Elsewhere, and for smaller blocks, it is
// plain memory. The bytes are uninitialised.
#pragma once

#include <cstddef>
#include <memory>

namespace korlix {

struct large_block_free {
    void operator()(std::byte* block) const noexcept;
};

using large_block = std::unique_ptr<std::byte[], large_block_free>;

// A block of `bytes`; throws std::bad_alloc when there is no memory.
large_block take_large_block(std::size_t bytes);

}  // namespace korlix
