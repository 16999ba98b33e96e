// Generalised least squares on a covariance matrix that has the shape of a tree: the tree as
// its covariance matrix sees it (lengths read back from its Newick text), and a fit of a
// constant mean that walks that tree twice instead of factoring the matrix, with a walk of the
// Ornstein-Uhlenbeck process itself for selection points on trees whose tips stand far apart
// in depth. The lambda and selection-strength searches use it for the tree's own covariance
// matrix.
#pragma once

#include "comparative/gls_fit.h"
#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

#include <cmath>
#include <optional>
#include <vector>

namespace heartwood {

// The nodes that the tree's Newick text writes, with the numbers its covariance matrix is
// built from.
// Invariants:
// - node 0 is the top node (the text's outer brackets, without a length); every other node's
//   parent comes before it, so the nodes stand in pre-order and a walk from the last node to
//   the first meets every node after all of its children;
// - tip_row[v] is the row of tip v in the covariance matrix (tips numbered in the text's
//   order, 0 upwards), -1 for an internal node; every internal node has at least one child
//   and no tip has one; children of v are child_list[child_begin[v] ... child_begin[v + 1] - 1];
// - tip_node[i] is the node of row i; internal_node lists the internal nodes by their height
//   (the edges down to the deepest tip below), lowest first, so every clade comes after its
//   children and the top node comes last;
// - every length, read as the covariance matrix reads it (six significant digits, then single
//   precision), is finite and not negative;
// - for an internal node, depth[v] is the sum of the lengths of the internal nodes from below
//   the top node down to v, added from the outside in: the covariance of every two tips whose
//   most recent common ancestor v is. For a tip, depth[v] is its variance, its own length
//   first and then its ancestors' lengths from the outside in. Both are the elements of the
//   tree's covariance_matrix, bit for bit.
struct gls_tree {
  int tips = 0;
  std::vector<int> parent;
  std::vector<int> tip_row;
  std::vector<double> depth;
  std::vector<int> tip_node;
  std::vector<int> internal_node;
  std::vector<int> child_begin;
  std::vector<int> child_list;

  int node_count() const { return static_cast<int>(parent.size()); }
};

// The tree of `t`'s covariance matrix, or nothing when that matrix is not simply the tree's
// covariance: fewer than two tips, a clade without tips, a tip name that is empty, holds a
// Newick mark, is used twice or equals a length's text (the matrix builder matches names to
// tokens), or a length that is negative, unreadable or not finite. For those trees callers
// use covariance_matrix itself, which also ends the engine where it has to.
std::optional<gls_tree> gls_tree_of(const phylogeny& t);

// The covariance matrix the tree stands for, element by element; the reference the fast fit
// is proved against.
NEWMAT::Matrix covariance_of(const gls_tree& tree);

// The magnitude of a product of many factors, kept within range by taking out powers of two,
// so that its logarithm needs one call at the end.
class determinant_product {
 public:
  void multiply(double factor) {
    mantissa_ *= std::fabs(factor);
    if (!(mantissa_ > 0x1p-500 && mantissa_ < 0x1p500)) {
      int exponent = 0;
      mantissa_ = std::frexp(mantissa_, &exponent);
      exponent_ += exponent;
    }
  }
  double logarithm() const { return std::log(mantissa_) + exponent_ * 0.69314718055994530942; }

 private:
  double mantissa_ = 1.0;
  long exponent_ = 0;
};

// Fits y = mean + error with the covariance W = E H of one grid point, where H is the tree
// covariance whose node values the caller gives (H(i, j) = value of the most recent common
// ancestor of tips i and j, H(i, i) = value of tip i, 0 at the top node) and E is diagonal
// with positive elements (the identity unless the caller gives row scales).
// Invariant: the buffers are sized for the tree given at construction and reused by every fit.
class tree_gls_fitter {
 public:
  tree_gls_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y);

  // The node values, one per node of the tree; the caller fills them before each fit.
  double* node_values() { return value_.data(); }
  // 1 / E(i, i) per tip row, 1 until the caller changes them through this pointer; a fitter
  // that never hands it out takes E as the identity and skips the scaled means.
  double* inverse_row_scales() {
    scaled_ = true;
    return inverse_scale_.data();
  }

  // The mean (1' W^-1 1)^-1 1' W^-1 y, the variance factor * r' W^-1 r with r = y - mean,
  // and the log-likelihood Q - (n/2) ln(6.2831853 variance) - (1/2) ln det W, with
  // Q = -r' W^-1 r / (2 variance) and ln det W = log_row_scale_sum + ln det H, where
  // log_row_scale_sum is the sum of ln E(i, i).
  // One walk goes up the tree adding one node's edge at a time to the covariance of the tips
  // below it (a rank-one change), which also counts the negative eigenvalues of H exactly;
  // r' W^-1 r is a sum of contrasts, each clade's children's weighted products of deviations
  // from its weighted means, so that no large terms cancel.
  // The fit is `doubtful` when an edge or a rank-one change comes so near to making its
  // matrix singular that rounding decides; the caller then asks the matrix. A tip edge near 0
  // is not such a case by itself: it nearly pins its clade, which an edge above resolves as
  // for an edge of exactly 0, so only two such values on one node, or one that reaches the top
  // node, are doubtful. A fit whose H is not positive definite is not `factored` and has no
  // likelihood.
  gls_fit fit(double variance_factor, double log_row_scale_sum);

 private:
  const gls_tree& tree_;
  int n_;
  std::vector<double> value_;
  std::vector<double> inverse_scale_;
  template <bool with_scales>
  gls_fit walk(double variance_factor, double log_row_scale_sum);
  template <bool with_scales>
  bool pin_clade(int v, int pinned_child, double& contrasts, double& scale_contrasts, determinant_product& determinant);

  bool scaled_ = false;             // true once the caller has asked for the row scales
  double centre_ = 0.0;             // the plain mean of y, and y less it
  std::vector<double> centred_;
  std::vector<double> weight_;      // each node's weight 1' A^-1 1, its own edge included
  std::vector<double> mean_;        // each subtree's weighted means of the centred y,
  std::vector<double> scaled_mean_;  // of E^-1 times it,
  std::vector<double> scale_mean_;   // and of E^-1 1
  std::vector<unsigned char> nearly_pinned_;  // an edge, or a chain of edges, near 0 above a node
};

// A lambda search's points on the tree: the covariance of every internal node multiplied by
// lambda, the tips' variances kept, and the variance factor 1 / (n - 1).
class tree_lambda_fitter {
 public:
  tree_lambda_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y);
  gls_fit fit_at(double lambda);

 private:
  const gls_tree& tree_;
  tree_gls_fitter fitter_;
  double variance_factor_;
};

// A selection search's points fitted as the Ornstein-Uhlenbeck process the matrix describes,
// for trees whose tips stand at very different depths. With D = diag(exp(-a V(i, i))) the
// matrix is W = D S D^-1, where S is the covariance of a process that starts at 0 at the top
// node and, along an edge of length l, keeps exp(-a l) of its value and gains the variance
// (1 - exp(-2a l)) / (2a); so det W = det S and u' W^-1 v = (D u)' S^-1 (D^-1 v). One walk up
// the tree takes in each node's children as independent measurements of its value, as the
// process's own Markov structure allows; every factor it meets lies in [0, 1] or is a ratio of
// variances. The two sides D u and D^-1 v grow as exp(-+a depth) and overflow on deep trees,
// so each node keeps them relative to the depth of the nearest tip below it, where both are of
// the size of the values: a child whose nearest tip lies deeper than its parent's by g then
// weighs exp(-2a g) on one side only, and nothing of the depth itself is ever formed.
// Invariant: the buffers are sized for the tree given at construction and reused by every fit.
class tree_ou_fitter {
 public:
  tree_ou_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y);

  // The fit of W at alpha with the variance factor 1 / n, as tree_gls_fitter::fit gives it.
  // A tip on an edge of length 0 pins its parent's value; two on one node, or one on the top
  // node, make W singular, and a tip edge so short against its variance that rounding decides
  // makes the fit `doubtful` (the caller then asks the matrix), as does a sum that leaves the
  // range of numbers. W is positive definite otherwise.
  gls_fit fit_at(double alpha);

 private:
  void pin_clade(int v, int pinned_child);
  void add_contrasts(const int* first, const int* last, int skipped, double left, double right_one, double right);

  const gls_tree& tree_;
  int n_;
  double centre_ = 0.0;           // the plain mean of y, and y less it
  std::vector<double> centred_;
  std::vector<double> length_;    // each node's own edge, depth[v] - depth[parent[v]]
  std::vector<double> nearer_;    // how much deeper its nearest tip lies than its parent's
  std::vector<int> nearest_child_;  // per internal node a child whose nearest tip is its own
  // Per grid point and node: the variance its edge adds, exp(-2a l) of that edge, the weight
  // exp(-2a nearer) of the node in its parent, and exp(-2a (nearest tip depth - depth)).
  std::vector<double> edge_variance_;
  std::vector<double> edge_decay_;
  std::vector<double> depth_weight_;
  std::vector<double> reach_;
  // Per node, relative to its nearest tip: the information its subtree holds on its value,
  // after its own edge (infinite when pinned), and the subtree's estimates of that value from
  // D y, from D^-1 1 and from D^-1 y.
  std::vector<double> weight_;
  std::vector<double> left_mean_;
  std::vector<double> right_one_mean_;
  std::vector<double> right_mean_;
  double contrasts_ = 0.0;        // sum of the clades' products of deviations, D y against D^-1 y
  double one_contrasts_ = 0.0;    // and D y against D^-1 1
};

// A selection search's points on the tree, with the variance factor 1 / n. The
// Ornstein-Uhlenbeck matrix W(i, j) = exp(-2a (V(i, i) - V(i, j))) (1 - exp(-2a V(i, j))) / (2a)
// is E H with E(i, i) = exp(2a (T - V(i, i))), T the largest tip variance, and H the tree
// covariance of the node values (a(s) - a(0)) / (2a), a(s) = exp(-2a (T - s)): H is symmetric
// for any tree, and E is the identity on an ultrametric one. Where 2a (T - V(i, i)) grows so
// large that E and the shallow tips' values of H leave the range of numbers, the points go to
// tree_ou_fitter, which has no such limit.
class tree_selection_fitter {
 public:
  tree_selection_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y);
  gls_fit fit_at(double alpha);

 private:
  const gls_tree& tree_;
  tree_gls_fitter fitter_;
  std::optional<tree_ou_fitter> deep_;  // for trees whose tips differ in depth
  std::vector<double> tip_variance_;
  double height_ = 0.0;
  double gap_sum_ = 0.0;    // the sum of T - V(i, i)
  double widest_gap_ = 0.0;  // the largest T - V(i, i)
};

}  // namespace heartwood
