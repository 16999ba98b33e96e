// Helpers shared by the covariance-method tests: capturing the report stream in process and
// building trees and matrices from text and lists.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace heartwood::testing {

// What `body` writes on the report stream, with LF line ends (the console's CR LF translation
// lives in the buffer that is swapped out). The stream's precision and flags are restored.
std::string capture_report(const std::function<void()>& body);

phylogeny tree_from(const std::string& newick);

// A square matrix from its rows, row by row.
NEWMAT::Matrix square_matrix(std::initializer_list<std::initializer_list<double>> rows);
NEWMAT::ColumnVector column(std::initializer_list<double> values);

}  // namespace heartwood::testing
