// Report-stream capture and small builders for the covariance-method tests.
#include "report_capture.h"

#include "console_text.h"
#include "engine/platform/console.h"

#include <ostream>
#include <random>
#include <cstdlib>
#include <sstream>

namespace heartwood::testing {

// Flushing first sends text the report stream already buffered to its own destination, so the
// capture holds only what `body` writes.
std::string capture_report(const std::function<void()>& body) {
  std::ostream& report = report_stream();
  report.flush();
  const stream_capture capture(report);
  body();
  return capture.text();
}

phylogeny tree_from(const std::string& newick) { return phylogeny().parse_newick(newick); }

// NEWMAT indices start at 1, so i and j count from 1: {{2, 1}, {1, 2}} sets m(1,1) = 2, m(1,2) =
// 1, m(2,1) = 1 and m(2,2) = 2.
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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Dropping a trailing CR makes CR LF text split into the same lines as LF text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// For "0.5 | -12.3 (0.1, 0.2) ->0.5" the punctuation becomes spaces and the words read 0.5, -12.3,
// 0.1, 0.2 and 0.5; a minus sign on a number stays with it.
std::vector<double> grid_line_numbers(std::string line) {
  for (char& c : line)
    if (c == '|' || c == '(' || c == ')' || c == ',' || c == '>') c = ' ';
  std::vector<double> numbers;
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word != "-") numbers.push_back(std::strtod(word.c_str(), nullptr));  // "-" is what is left of "->"
  return numbers;
}

// A fixed seed gives the same trait on every run.
NEWMAT::ColumnVector random_trait(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(3.0, 2.0);
  NEWMAT::ColumnVector y(n);
  for (int i = 1; i <= n; ++i) y(i) = normal(random);
  return y;
}

}  // namespace heartwood::testing
