// The run time's pseudo-random generator as the engine's routines expect it: a linear
// congruential generator whose state starts at 1 and is never seeded.
#pragma once

namespace heartwood {

inline constexpr int crt_rand_max = 32767;

// Advances the state to state * 214013 + 2531011 (mod 2^32) and returns bits 16 to 30 of it,
// a value from 0 to 32767. The first values of a process are 41, 18467, 6334, 26500.
int crt_rand();

// Puts the state back to 1, as at the start of a process. Only tests call it.
void crt_rand_reset();

}  // namespace heartwood
