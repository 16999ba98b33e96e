// Helpers shared by the covariance-method tests: capturing the report stream in process,
// building trees and matrices from text and lists, and random trees and traits.
#pragma once

#include "random_newick.h"

#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace heartwood::testing {

// What `body` writes on the report stream, with LF line ends (the console's CR LF translation
// lives in the buffer that is swapped out). The stream's precision and flags are restored.
std::string capture_report(const std::function<void()>& body);

phylogeny tree_from(const std::string& newick);

// A square matrix from its rows, row by row.
NEWMAT::Matrix square_matrix(std::initializer_list<std::initializer_list<double>> rows);
NEWMAT::ColumnVector column(std::initializer_list<double> values);

// The lines of a text, without their line ends (LF or CR LF).
std::vector<std::string> lines_of(const std::string& text);
// The numbers of a search's grid line "p | L (d1, d2) ->best", in order.
std::vector<double> grid_line_numbers(std::string line);

// Independent normal values of mean 3 and standard deviation 2.
NEWMAT::ColumnVector random_trait(int n, unsigned seed);

}  // namespace heartwood::testing
