// The listed-name table of the pruning.
#include "engine/phylogeny/name_table.h"

#include "engine/platform/large_pages.h"

#include <cstring>

namespace heartwood {
namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

void prefetch(const void* address) { __builtin_prefetch(address); }

// Tables of up to this many slots (and their few names) fit in the first-level cache.
constexpr std::size_t small_table_slots = 1024;

}  // namespace

std::uint64_t name_hash(std::string_view name) {
  const char* bytes = name.data();
  std::size_t left = name.size();
  std::uint64_t h = multiplier ^ static_cast<std::uint64_t>(left);
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    h = (h ^ word) * multiplier;
    h ^= h >> 29;
    bytes += 8;
    left -= 8;
  }
  if (left > 0) {
    // The last one to seven bytes in two overlapping loads (or three single bytes), which
    // together hold every byte, instead of a copy of variable length.
    std::uint64_t word;
    if (left >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, bytes, 4);
      std::memcpy(&high, bytes + left - 4, 4);
      word = low | std::uint64_t{high} << 32;
    } else {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(bytes[i])}; };
      word = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
    }
    h = (h ^ word) * multiplier;
    h ^= h >> 29;
  }
  return mix(h);
}

name_table::name_table(const std::vector<std::string>& names) : names_(names) {
  std::size_t size = 16;
  while (size < 2 * names.size()) size *= 2;
  // A table for a long list is written all over at once, as the list's names are.
  slots_.reserve(size);
  advise_large_pages(slots_.data(), size * sizeof(slot));
  slots_.resize(size);
  mask_ = size - 1;
  // In groups, the home slots requested ahead of the insertions, as in contains_each.
  constexpr std::size_t group = 16;
  std::uint64_t hashes[group];
  for (std::size_t first = 0; first < names.size(); first += group) {
    const std::size_t n = names.size() - first < group ? names.size() - first : group;
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = name_hash(names[first + i]);
      prefetch(&slots_[home_of(hashes[i])]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32);
      for (std::size_t at = home_of(hashes[i]);; at = (at + 1) & mask_) {
        slot& s = slots_[at];
        if (s.index == 0) {
          s.tag = tag;
          s.index = static_cast<std::uint32_t>(first + i + 1);
          break;
        }
        if (s.tag == tag && names_[s.index - 1] == names[first + i]) break;  // a repeated name
      }
    }
  }
}

bool name_table::contains(std::string_view name, std::uint64_t hash) const {
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = home_of(hash);; at = (at + 1) & mask_) {
    const slot& s = slots_[at];
    if (s.index == 0) return false;
    if (s.tag == tag && names_[s.index - 1] == name) return true;
  }
}

void name_table::contains_each(const std::string_view* names, std::size_t count, bool* listed) const {
  // In groups: first the hashes and their home slots are requested, then the first candidate
  // string of each, then every answer is worked out while the memory arrives.
  if (slots_.size() <= small_table_slots) {
    // The whole table stays in the cache: nothing to ask for ahead.
    for (std::size_t i = 0; i < count; ++i) listed[i] = contains(names[i]);
    return;
  }
  constexpr std::size_t group = 16;
  std::uint64_t hashes[group];
  for (std::size_t first = 0; first < count; first += group) {
    const std::size_t n = count - first < group ? count - first : group;
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = name_hash(names[first + i]);
      prefetch(&slots_[home_of(hashes[i])]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const slot& home = slots_[home_of(hashes[i])];
      if (home.index != 0 && home.tag == static_cast<std::uint32_t>(hashes[i] >> 32))
        prefetch(&names_[home.index - 1]);
    }
    for (std::size_t i = 0; i < n; ++i) listed[first + i] = contains(names[first + i], hashes[i]);
  }
}

}  // namespace heartwood
