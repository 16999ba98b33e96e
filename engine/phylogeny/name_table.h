// name_table: the names of a list, for telling quickly whether a name is listed. An open-
// addressing table of small slots refers to the list's strings, so a lookup costs one probe
// into a table sized to the list and, for a likely match, one read of the listed string.
//
// Invariants: the table's size is a power of two at least twice the number of distinct names;
// each distinct name of the list has exactly one slot, holding the index of its first
// occurrence and 32 bits of its hash; the list outlives the table and is not changed while the
// table is in use. Names are compared exactly, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace heartwood {

// A 64-bit hash of the bytes, eight at a time and the last few in overlapping loads.
std::uint64_t name_hash(std::string_view name);

class name_table {
 public:
  explicit name_table(const std::vector<std::string>& names);

  bool contains(std::string_view name) const { return contains(name, name_hash(name)); }
  bool contains(std::string_view name, std::uint64_t hash) const;

  // Answers for many names at once, with the memory each answer needs requested ahead of use:
  // listed[i] becomes whether names[i] is listed. Every count is allowed.
  void contains_each(const std::string_view* names, std::size_t count, bool* listed) const;

 private:
  struct slot {
    std::uint32_t tag = 0;    // the hash's upper half
    std::uint32_t index = 0;  // the name's index in the list plus one; 0 for an empty slot
  };
  std::size_t home_of(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & mask_; }

  const std::vector<std::string>& names_;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace heartwood
