// Large-page blocks: on Linux an anonymous mapping trimmed to an aligned block and advised for
// transparent huge pages; elsewhere none.
#include "engine/platform/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace heartwood {

#if defined(__linux__)

namespace {

void advise_whole_blocks([[maybe_unused]] void* storage, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage);
  const std::uintptr_t first = (start + large_block_size - 1) & ~(std::uintptr_t{large_block_size} - 1);
  const std::uintptr_t last = (start + bytes) & ~(std::uintptr_t{large_block_size} - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

void* allocate_large_block() noexcept {
  // Map twice the size, then unmap what lies outside the aligned block inside it.
  const std::size_t span = 2 * large_block_size;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t block = (start + large_block_size - 1) & ~(std::uintptr_t{large_block_size} - 1);
  if (block > start) munmap(mapped, block - start);
  const std::uintptr_t tail = block + large_block_size;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  advise_whole_blocks(reinterpret_cast<void*>(block), large_block_size);
  return reinterpret_cast<void*>(block);
}

void advise_large_pages(void* storage, std::size_t bytes) noexcept {
  if (bytes >= 4 * large_block_size) advise_whole_blocks(storage, bytes);
}

void free_large_block(void* block) noexcept {
  if (block != nullptr) munmap(block, large_block_size);
}

#else

void* allocate_large_block() noexcept { return nullptr; }
void free_large_block(void*) noexcept {}
void advise_large_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace heartwood
