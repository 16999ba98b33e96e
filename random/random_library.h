// The whole random-number library in one include.
#pragma once

#include "random/combination.h"
#include "random/continuous.h"
#include "random/discrete.h"
#include "random/extended_real.h"
#include "random/histogram.h"
#include "random/per_call.h"
#include "random/permutation.h"
#include "random/random.h"
#include "random/rejection.h"
