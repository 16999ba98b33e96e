// Small routines of the engine: vector printers, the console banner, integer and double
// helpers, and membership, uniqueness and removal for vectors.
#include "engine/utilities.h"

#include "engine/platform/console.h"

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <string_view>
#include <unordered_set>

namespace heartwood {
namespace {

constexpr int banner_width = 48;

// The banner's fixed lines, each exactly banner_width characters, centred.
constexpr std::string_view banner_project_line = "             The heartwood project              ";
constexpr std::string_view banner_fixed_lines[] = {
    "        Phylogenetic tree pruning engine        ",
    "    with statistics and comparative methods     ",
    "       random numbers and tree simulation       ",
    "       Newick trees in, Newick trees out        ",
};
static_assert(banner_project_line.size() == banner_width);
static_assert(banner_fixed_lines[0].size() == banner_width && banner_fixed_lines[1].size() == banner_width &&
              banner_fixed_lines[2].size() == banner_width && banner_fixed_lines[3].size() == banner_width);

std::string repeated(char c, int count) { return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string(); }

// " ", a vertical bar, the text, a vertical bar.
void print_framed(std::string_view text) { std::cout << " \xB3" << text << "\xB3" << std::endl; }

}  // namespace

void print_string_vector(const std::vector<std::string>& values) {
  for (const std::string& value : values) std::cout << value << " ";
  std::cout << std::endl;
}

void print_string_vector_width(const std::vector<std::string>& values, int width) {
  for (const std::string& value : values) std::cout << std::setw(width) << value;
  std::cout << std::endl;
}

void print_double_vector(const std::vector<double>& values) {
  std::cout.precision(6);
  std::size_t written = 0;
  for (double value : values) {
    std::cout << value << " ";
    if (++written % 11 == 0) std::cout << std::endl;
  }
  std::cout << std::endl;
}

void print_int_vector(const std::vector<int>& values) {
  for (int value : values) std::cout << value << " ";
  std::cout << std::endl;
}

void print_banner(std::string title, std::string version, std::string note) {
  const std::string blank(banner_width, ' ');
  std::cout << " \xDA" << repeated('\xC4', banner_width) << "\xBF" << std::endl;
  print_framed(blank);
  // An odd title leans one column to the left; a title wider than the frame gets no spaces.
  const int length = static_cast<int>(title.size());
  const int half = is_even(length) ? length / 2 : length / 2 + 1;
  const int after = is_even(length) ? 24 - half : 25 - half;
  print_framed(repeated(' ', 24 - half) + title + repeated(' ', after));
  print_framed("            version " + version + " (" + note + ")            ");
  print_framed(blank);
  print_framed(repeated(' ', 16) + repeated('\xC4', 16) + repeated(' ', 16));
  print_framed(blank);
  print_framed(banner_project_line);
  print_framed(blank);
  for (std::string_view line : banner_fixed_lines) print_framed(line);
  print_framed(blank);
  std::cout << " \xC0" << repeated('\xC4', banner_width) << "\xD9" << std::endl;
  std::cout << std::endl;
  std::cout << std::endl;
}

int factorial(int n) {
  if (n == 0) return 1;
  if (n <= 2) return n;
  // Unsigned arithmetic wraps modulo 2^32 as the 32-bit product does. From 34 on the product
  // holds 32 factors of two and stays 0, so the loop ends there.
  std::uint32_t product = static_cast<std::uint32_t>(n);
  for (int k = n - 1; k >= 2 && product != 0; --k) product *= static_cast<std::uint32_t>(k);
  return static_cast<int>(product);
}

bool is_even(int n) { return n % 2 == 0; }

double absolute_value(double x) { return x >= 0 ? x : -x; }

bool all_equal(const std::vector<std::string>& values, const std::string& text) {
  if (values.empty() || values.front() != text) return false;
  for (const std::string& value : values)
    if (value != values.front()) return false;
  return true;
}

bool contains_int(int x, const std::vector<int>& values) {
  for (int value : values)
    if (value == x) return true;
  return false;
}

bool contains_int_2(int x, const std::vector<int>& values) { return contains_int(x, values); }

bool contains_string(const std::string& text, const std::vector<std::string>& values) {
  for (const std::string& value : values)
    if (value == text) return true;
  return false;
}

std::vector<std::string> unique_names(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : names)
    if (seen.insert(name).second) unique.push_back(name);
  return unique;
}

std::vector<std::string> erase_at(std::vector<std::string> values, int index) {
  // A negative index becomes a huge unsigned one and removes nothing.
  const auto position = static_cast<std::size_t>(index);
  if (position < values.size()) values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
  return values;
}

}  // namespace heartwood
