// Where the engine's file, packed into this executable at build time, lies in memory.
#pragma once

#include <cstddef>

namespace twigsnip {

struct EmbeddedBlock {
  const unsigned char* data;
  std::size_t size;
};

// The bytes of the `heartwood` executable followed by three zero bytes.
EmbeddedBlock EmbeddedEngine();

}  // namespace twigsnip
