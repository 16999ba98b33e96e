// A 20-bin text histogram of a sample drawn from a generator, with the generator's population
// mean and variance and the sample's statistics, written on the report stream.
#pragma once

#include "random/random.h"

namespace heartwood {

// Draws n values from `generator` and writes the histogram. The report leaves the report
// stream's precision at 5.
void Histogram(Random& generator, int n);

}  // namespace heartwood
