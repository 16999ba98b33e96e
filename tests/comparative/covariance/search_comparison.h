// A check shared by the tests of the fast search routes: two reports of the same grid agree.
#pragma once

#include "report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace heartwood::testing {

// Two reports of the same grid, from a fast route and from the reference: every line alike, or, where the last printed digit differs,
// the numbers alike to rounding; the result lines must name the same grid point.
inline void expect_same_grid(const std::string& fast, const std::string& reference, std::size_t result_lines) {
  const std::vector<std::string> a = lines_of(fast);
  const std::vector<std::string> b = lines_of(reference);
  ASSERT_EQ(a.size(), b.size());
  int differing = 0;
  for (std::size_t i = 0; i + result_lines < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    const std::vector<double> x = grid_line_numbers(a[i]);
    const std::vector<double> z = grid_line_numbers(b[i]);
    ASSERT_EQ(x.size(), z.size()) << a[i] << " / " << b[i];
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], z[k], 2e-5 * (1.0 + std::fabs(z[k]))) << a[i] << " / " << b[i];
  }
  EXPECT_LT(differing, 20);

  for (std::size_t i = a.size() - result_lines; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

}  // namespace heartwood::testing
