// The process-wide linear congruential generator.
#include "engine/platform/crt_rand.h"

#include <cstdint>

namespace heartwood {
namespace {
std::uint32_t crt_rand_state = 1;
}

int crt_rand() {
  crt_rand_state = crt_rand_state * 214013u + 2531011u;
  return static_cast<int>((crt_rand_state >> 16) & 0x7fffu);
}

void crt_rand_reset() { crt_rand_state = 1; }

}  // namespace heartwood
