// Blocks of memory backed by large pages where the platform offers them: the tree's node pool
// takes its biggest chunks from here, so filling a large tree costs one page fault per block
// instead of one per small page. Large buffers held elsewhere (a covariance matrix, a long
// name list and its lookup table) can be advised too.
#pragma once

#include <cstddef>

namespace heartwood {

// The size and alignment of every large block.
inline constexpr std::size_t large_block_size = std::size_t{2} << 20;

// A block of large_block_size bytes, aligned to its size and advised for large pages; null when
// the platform gives no such block (the caller then uses the global allocator).
void* allocate_large_block() noexcept;
void free_large_block(void* block) noexcept;

// Asks for large pages for the whole large blocks inside [storage, storage + bytes), a buffer
// about to be written in full, when it spans at least four blocks (a smaller one gains too
// little to be worth splitting its mapping). The advice changes no value and may be declined.
void advise_large_pages(void* storage, std::size_t bytes) noexcept;

}  // namespace heartwood
