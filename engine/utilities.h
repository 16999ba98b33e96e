// Small routines of the engine: vector printers and the console banner (on standard output),
// integer and double helpers, and membership, uniqueness and removal for vectors.
#pragma once

#include <string>
#include <vector>

namespace heartwood {

// Printers; each ends its output with a line break that flushes standard output.
// Each element followed by " ".
void print_string_vector(const std::vector<std::string>& values);
// Each element right-aligned in a field of `width`, nothing between them.
void print_string_vector_width(const std::vector<std::string>& values, int width);
// Sets the stream's precision to 6 (it stays so); each value followed by " ", a line break
// after every 11th value and one at the end.
void print_double_vector(const std::vector<double>& values);
void print_int_vector(const std::vector<int>& values);
// The framed 48-column banner: 17 lines with the title centred and the version and note.
void print_banner(std::string title, std::string version, std::string note);

// n * (n - 1) * ... * 2 in wrapping 32-bit arithmetic; 1 for 0, n itself for any other n <= 2.
int factorial(int n);
bool is_even(int n);
double absolute_value(double x);
// True when `values` is not empty, its first element equals `text` and every element equals
// the first.
bool all_equal(const std::vector<std::string>& values, const std::string& text);
bool contains_int(int x, const std::vector<int>& values);
bool contains_int_2(int x, const std::vector<int>& values);
bool contains_string(const std::string& text, const std::vector<std::string>& values);
// The first occurrence of each distinct string, in the input's order.
std::vector<std::string> unique_names(const std::vector<std::string>& names);
// A copy of `values` without the element at `index` (from 0); unchanged when the index,
// taken as unsigned, is not below the size.
std::vector<std::string> erase_at(std::vector<std::string> values, int index);

}  // namespace heartwood
