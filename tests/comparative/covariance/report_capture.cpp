// Report-stream capture and small builders for the covariance-method tests.
#include "report_capture.h"

#include "console_text.h"
#include "engine/platform/console.h"

#include <ostream>
#include <sstream>

namespace heartwood::testing {

std::string capture_report(const std::function<void()>& body) {
  std::ostream& report = report_stream();
  report.flush();
  const stream_capture capture(report);
  body();
  return capture.text();
}

phylogeny tree_from(const std::string& newick) { return phylogeny().parse_newick(newick); }

NEWMAT::Matrix square_matrix(std::initializer_list<std::initializer_list<double>> rows) {
  const int n = static_cast<int>(rows.size());
  NEWMAT::Matrix m(n, n);
  int i = 1;
  for (const auto& row : rows) {
    int j = 1;
    for (double value : row) m(i, j++) = value;
    ++i;
  }
  return m;
}

NEWMAT::ColumnVector column(std::initializer_list<double> values) {
  NEWMAT::ColumnVector c(static_cast<int>(values.size()));
  int i = 1;
  for (double value : values) c(i++) = value;
  return c;
}

}  // namespace heartwood::testing
