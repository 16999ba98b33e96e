// node_pool<Node>: the storage of one tree's nodes. Nodes are cut from chunks that grow
// geometrically up to one large-page block, so building a tree is mostly a pointer bump and
// destroying it frees a few chunks instead of every node one by one.
//
// Invariants:
// - Every slot of every chunk but the newest has been handed out; the newest chunk has handed
//   out the slots before `fresh_`. A slot handed out is live until it is given back; a slot
//   given back is dead and carries the dead mark in its second word (and, outside
//   AddressSanitizer builds, waits on the free list to be handed out again).
// - `live_` counts the live slots. Slots never move, so a node's address is fixed from its
//   allocation until its pool is released.
// - A pool belongs to one owner; swap exchanges whole pools.
//
// Under AddressSanitizer a dead slot is poisoned and never handed out again, and the unused
// tail of a chunk stays poisoned, so a node used after it was freed is reported as it is with
// one allocation per node; a released chunk goes back to the global allocator, so a node used
// after its tree is gone is reported as well.
#pragma once

#include "engine/platform/large_pages.h"
#include "engine/platform/sanitizer.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#define HEARTWOOD_POOL_POISONS HEARTWOOD_ADDRESS_SANITIZER
#if HEARTWOOD_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace heartwood {

template <class Node>
class node_pool {
  // A dead slot: the free list's link, then the mark that tells it from a live node.
  struct dead_slot {
    dead_slot* next;
    const void* mark;
  };
  struct alignas(Node) alignas(dead_slot) slot {
    unsigned char bytes[sizeof(Node) > sizeof(dead_slot) ? sizeof(Node) : sizeof(dead_slot)];
  };
  struct alignas(std::max_align_t) chunk_header {
    chunk_header* previous;
    std::size_t capacity;
    bool large_block;  // from allocate_large_block rather than the global allocator
  };
  static constexpr std::size_t first_chunk_slots = 8;
  // Chunks stop growing when they fill one large-page block.
  static constexpr std::size_t largest_chunk_slots =
      (large_block_size - sizeof(chunk_header)) / sizeof(slot) > first_chunk_slots
          ? (large_block_size - sizeof(chunk_header)) / sizeof(slot)
          : first_chunk_slots;

 public:
  node_pool() noexcept = default;
  node_pool(const node_pool&) = delete;
  node_pool& operator=(const node_pool&) = delete;
  ~node_pool() { release(); }

  void swap(node_pool& other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(fresh_, other.fresh_);
    std::swap(fresh_end_, other.fresh_end_);
    std::swap(free_, other.free_);
    std::swap(next_capacity_, other.next_capacity_);
    std::swap(live_, other.live_);
  }

  // Uninitialised storage for one node.
  void* allocate() {
    void* storage;
    if (free_ != nullptr) {
      storage = free_;
      free_ = free_->next;
    } else {
      if (fresh_ == fresh_end_) add_chunk();
      storage = fresh_++;
      unpoison(storage);
    }
    ++live_;
    return storage;
  }

  // Takes back the storage of a node whose object has been destroyed.
  void deallocate(void* storage) noexcept {
    --live_;
    dead_slot* dead = ::new (storage) dead_slot{nullptr, &dead_mark};
#if HEARTWOOD_POOL_POISONS
    poison(dead);
#else
    dead->next = free_;
    free_ = dead;
#endif
  }

  std::size_t live() const { return live_; }

  // Calls visit(storage) for every live slot, chunk by chunk in memory order.
  template <class Visit>
  void for_each_live(Visit visit) const {
    for (chunk_header* chunk = chunks_; chunk != nullptr; chunk = chunk->previous) {
      slot* first = slots_of(chunk);
      slot* end = chunk == chunks_ ? fresh_ : first + chunk->capacity;
      for (slot* at = first; at != end; ++at)
        if (is_live(at)) visit(static_cast<void*>(at));
    }
  }

  // Frees every chunk; live slots die without their objects being destroyed.
  void release() noexcept {
    while (chunks_ != nullptr) {
      chunk_header* previous = chunks_->previous;
      unpoison_chunk(chunks_);
      if (chunks_->large_block)
        free_large_block(chunks_);
      else
        ::operator delete(static_cast<void*>(chunks_));
      chunks_ = previous;
    }
    fresh_ = fresh_end_ = nullptr;
    free_ = nullptr;
    next_capacity_ = first_chunk_slots;
    live_ = 0;
  }

 private:
  static inline const char dead_mark = 0;

  static slot* slots_of(chunk_header* chunk) { return reinterpret_cast<slot*>(chunk + 1); }

  static bool is_live(const slot* at) {
#if HEARTWOOD_POOL_POISONS
    if (__asan_address_is_poisoned(at)) return false;
#endif
    const void* mark;
    std::memcpy(&mark, at->bytes + offsetof(dead_slot, mark), sizeof mark);
    return mark != &dead_mark;
  }

  void add_chunk() {
    const std::size_t capacity = next_capacity_;
    // AddressSanitizer builds keep to the global allocator, which it watches.
    void* memory = capacity == largest_chunk_slots && !HEARTWOOD_POOL_POISONS ? allocate_large_block() : nullptr;
    const bool large_block = memory != nullptr;
    if (!large_block) memory = ::operator new(sizeof(chunk_header) + capacity * sizeof(slot));
    chunk_header* chunk = ::new (memory) chunk_header{chunks_, capacity, large_block};
    chunks_ = chunk;
    fresh_ = slots_of(chunk);
    fresh_end_ = fresh_ + capacity;
    poison_slots(fresh_, capacity);
    if (next_capacity_ < largest_chunk_slots)
      next_capacity_ = next_capacity_ * 2 < largest_chunk_slots ? next_capacity_ * 2 : largest_chunk_slots;
  }

#if HEARTWOOD_POOL_POISONS
  static void poison(void* storage) { ASAN_POISON_MEMORY_REGION(storage, sizeof(slot)); }
  static void unpoison(void* storage) { ASAN_UNPOISON_MEMORY_REGION(storage, sizeof(slot)); }
  static void poison_slots(slot* first, std::size_t count) { ASAN_POISON_MEMORY_REGION(first, count * sizeof(slot)); }
  static void unpoison_chunk(chunk_header* chunk) {
    ASAN_UNPOISON_MEMORY_REGION(slots_of(chunk), chunk->capacity * sizeof(slot));
  }
#else
  static void unpoison(void*) {}
  static void poison_slots(slot*, std::size_t) {}
  static void unpoison_chunk(chunk_header*) {}
#endif

  chunk_header* chunks_ = nullptr;  // the newest chunk; each links to the one before
  slot* fresh_ = nullptr;           // the newest chunk's first slot not yet handed out
  slot* fresh_end_ = nullptr;
  dead_slot* free_ = nullptr;
  std::size_t next_capacity_ = first_chunk_slots;
  std::size_t live_ = 0;
};

}  // namespace heartwood
