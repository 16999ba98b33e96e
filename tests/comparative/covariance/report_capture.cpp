// Report-stream capture and small builders for the covariance-method tests.
#include "report_capture.h"

#include "console_text.h"
#include "engine/platform/console.h"

#include <cstdio>
#include <ostream>
#include <random>
#include <sstream>
#include <cstdlib>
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

namespace {

std::string length_text(double length) {
  char text[40];
  std::snprintf(text, sizeof text, ":%.9g", length);
  return text;
}

}  // namespace

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<double> grid_line_numbers(std::string line) {
  for (char& c : line)
    if (c == '|' || c == '(' || c == ')' || c == ',' || c == '>') c = ' ';
  std::vector<double> numbers;
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word != "-") numbers.push_back(std::strtod(word.c_str(), nullptr));  // "-" is what is left of "->"
  return numbers;
}

std::string random_newick(int tips, unsigned seed, const tree_shape& shape) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> lineages;
  std::vector<double> heights;
  for (int i = 0; i < tips; ++i) {
    lineages.push_back(std::string("t").append(std::to_string(i)));
    heights.push_back(0.0);
  }
  double now = 0.0;
  auto edge = [&](std::size_t at) {
    if (unit(random) < shape.zero_length) return length_text(0.0);
    return length_text(shape.ultrametric ? now - heights[at] : 0.05 + 2.0 * unit(random));
  };
  while (lineages.size() > 1) {
    const double k = static_cast<double>(lineages.size());
    now += shape.ultrametric ? std::exponential_distribution<double>(k * (k - 1.0) / 2.0)(random) : 1.0;
    const std::size_t joined = lineages.size() > 2 && unit(random) < shape.polytomy ? 3 : 2;
    const std::size_t first = random() % (lineages.size() - joined + 1);
    std::string clade = "(";
    for (std::size_t j = 0; j < joined; ++j) {
      if (j > 0) clade += ',';
      clade += lineages[first + j];
      clade += edge(first + j);
    }
    clade += ')';
    if (unit(random) < shape.single_child) {
      std::string wrapped = "(";
      wrapped += clade;
      wrapped += length_text(shape.ultrametric ? 0.0 : unit(random));
      wrapped += ')';
      clade = wrapped;
    }
    lineages[first] = clade;
    heights[first] = now;
    lineages.erase(lineages.begin() + static_cast<long>(first) + 1, lineages.begin() + static_cast<long>(first + joined));
    heights.erase(heights.begin() + static_cast<long>(first) + 1, heights.begin() + static_cast<long>(first + joined));
  }
  std::string text = "(";
  text += lineages.front();
  text += ");";
  return text;
}

NEWMAT::ColumnVector random_trait(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(3.0, 2.0);
  NEWMAT::ColumnVector y(n);
  for (int i = 1; i <= n; ++i) y(i) = normal(random);
  return y;
}

}  // namespace heartwood::testing
