// The tree behind a tree's covariance matrix and the generalised-least-squares fit that walks
// it instead of factoring the matrix.
#include "comparative/tree_gls.h"

#include "engine/platform/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_set>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

// An edge, a rank-one change or a sum of weights at or below this fraction of its own scale
// may be the rounding residue of an exactly singular matrix.
constexpr double doubtful_fraction = 1e-9;

// The weight of a node whose value is pinned: a tip on an edge of length 0.
constexpr double pinned = std::numeric_limits<double>::infinity();

bool is_newick_mark(char c) { return c == '(' || c == ')' || c == ',' || c == ';' || c == ':'; }

// The plain mean of y, which it returns, and y less it in `centred`: the walks work on these
// deviations, so that a large common level of the trait cannot swamp them.
double centre_trait(const NEWMAT::ColumnVector& y, std::vector<double>& centred) {
  const int n = y.Nrows();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += y(i + 1);
  const double centre = sum / n;
  centred.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) centred[static_cast<std::size_t>(i)] = y(i + 1) - centre;
  return centre;
}

}  // namespace

std::optional<gls_tree> gls_tree_of(const phylogeny& t) {
  if (t.empty()) return std::nullopt;
  node_type* const top = t.first_in_preorder();
  if (top->first_child == nullptr) return std::nullopt;

  gls_tree tree;
  tree.parent.push_back(-1);
  tree.tip_row.push_back(-1);
  tree.depth.push_back(0.0);
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> length_texts;
  // The internal nodes above the current one (the top node first) and their lengths.
  std::vector<int> ancestors{0};
  std::vector<double> ancestor_lengths;

  // The walk visits what the Newick writer writes: the top node's children, a tip whole
  // (whatever it holds below), a clade with its children.
  node_type* node = top->first_child;
  while (true) {
    std::string text;
    append_general(text, node->data.branch_length);
    const std::optional<float> read = read_float_prefix(text);
    if (!read || !std::isfinite(*read) || std::signbit(*read)) return std::nullopt;
    const double length = static_cast<double>(*read);
    length_texts.insert(text);
    const int index = tree.node_count();
    tree.parent.push_back(ancestors.back());
    if (node->data.is_internal) {
      if (node->first_child == nullptr) return std::nullopt;
      tree.tip_row.push_back(-1);
      tree.depth.push_back(tree.depth[static_cast<std::size_t>(ancestors.back())] + length);
      ancestors.push_back(index);
      ancestor_lengths.push_back(length);
      node = node->first_child;
      continue;
    }
    const std::string& name = node->data.name;
    if (name.empty() || std::any_of(name.begin(), name.end(), is_newick_mark) || !names.insert(name).second)
      return std::nullopt;
    tree.tip_row.push_back(tree.tips++);
    // The matrix sets a tip's variance to its own length and then adds the clades' lengths.
    double variance = length;
    for (double above : ancestor_lengths) variance += above;
    tree.depth.push_back(variance);
    while (node->next_sibling == nullptr) {
      node = node->parent;
      if (node == top) break;
      ancestors.pop_back();
      ancestor_lengths.pop_back();
    }
    if (node == top) break;
    node = node->next_sibling;
  }
  if (tree.tips < 2) return std::nullopt;
  for (const std::string& name : names)
    if (length_texts.count(name) != 0) return std::nullopt;

  const int count = tree.node_count();
  tree.tip_node.resize(static_cast<std::size_t>(tree.tips));
  // Each node's height: the edges down to the deepest tip below it, found from the last node
  // in pre-order to the first. Clades of one height depend on none of each other, so a walk
  // that takes them height by height leaves the processor independent work side by side.
  std::vector<int> height(static_cast<std::size_t>(count), 0);
  for (int v = count; v-- > 1;) {
    int& above = height[static_cast<std::size_t>(tree.parent[static_cast<std::size_t>(v)])];
    above = std::max(above, height[static_cast<std::size_t>(v)] + 1);
  }
  std::vector<int> at_height(static_cast<std::size_t>(height[0]) + 2, 0);
  for (int v = 0; v < count; ++v) {
    const int row = tree.tip_row[static_cast<std::size_t>(v)];
    if (row >= 0)
      tree.tip_node[static_cast<std::size_t>(row)] = v;
    else
      ++at_height[static_cast<std::size_t>(height[static_cast<std::size_t>(v)]) + 1];
  }
  for (std::size_t h = 1; h < at_height.size(); ++h) at_height[h] += at_height[h - 1];
  tree.internal_node.resize(static_cast<std::size_t>(at_height.back()));
  for (int v = 0; v < count; ++v)
    if (tree.tip_row[static_cast<std::size_t>(v)] < 0)
      tree.internal_node[static_cast<std::size_t>(at_height[static_cast<std::size_t>(height[static_cast<std::size_t>(v)])]++)] = v;
  tree.child_begin.assign(static_cast<std::size_t>(count) + 1, 0);
  for (int v = 1; v < count; ++v) ++tree.child_begin[static_cast<std::size_t>(tree.parent[static_cast<std::size_t>(v)]) + 1];
  for (int v = 0; v < count; ++v) tree.child_begin[static_cast<std::size_t>(v) + 1] += tree.child_begin[static_cast<std::size_t>(v)];
  tree.child_list.resize(static_cast<std::size_t>(count) - 1);
  std::vector<int> filled(tree.child_begin.begin(), tree.child_begin.end() - 1);
  for (int v = 1; v < count; ++v)
    tree.child_list[static_cast<std::size_t>(filled[static_cast<std::size_t>(tree.parent[static_cast<std::size_t>(v)])]++)] = v;
  return tree;
}

NEWMAT::Matrix covariance_of(const gls_tree& tree) {
  const int count = tree.node_count();
  // Nodes above each node, counted, to climb two tips to their most recent common ancestor.
  std::vector<int> level(static_cast<std::size_t>(count), 0);
  std::vector<int> tip_node(static_cast<std::size_t>(tree.tips), 0);
  for (int v = 1; v < count; ++v) {
    level[static_cast<std::size_t>(v)] = level[static_cast<std::size_t>(tree.parent[static_cast<std::size_t>(v)])] + 1;
    if (tree.tip_row[static_cast<std::size_t>(v)] >= 0) tip_node[static_cast<std::size_t>(tree.tip_row[static_cast<std::size_t>(v)])] = v;
  }
  NEWMAT::Matrix v(tree.tips, tree.tips);
  for (int i = 0; i < tree.tips; ++i)
    for (int j = 0; j < tree.tips; ++j) {
      int a = tip_node[static_cast<std::size_t>(i)];
      int b = tip_node[static_cast<std::size_t>(j)];
      while (a != b) {
        if (level[static_cast<std::size_t>(a)] >= level[static_cast<std::size_t>(b)])
          a = tree.parent[static_cast<std::size_t>(a)];
        else
          b = tree.parent[static_cast<std::size_t>(b)];
      }
      v(i + 1, j + 1) = tree.depth[static_cast<std::size_t>(a)];
    }
  return v;
}

tree_gls_fitter::tree_gls_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y)
    : tree_(tree),
      n_(tree.tips),
      value_(static_cast<std::size_t>(tree.node_count()), 0.0),
      inverse_scale_(static_cast<std::size_t>(tree.tips), 1.0),
      weight_(value_.size()),
      mean_(value_.size()),
      scaled_mean_(value_.size()),
      scale_mean_(value_.size()),
      nearly_pinned_(value_.size(), 0) {
  centre_ = centre_trait(y, centred_);
}

gls_fit tree_gls_fitter::fit(double variance_factor, double log_row_scale_sum) {
  return scaled_ ? walk<true>(variance_factor, log_row_scale_sum) : walk<false>(variance_factor, 0.0);
}

// One walk up the tree. For each subtree A with the edge t above it, A + t 1 1' has
// 1'(.)^-1 1 = w / (1 + t w) with w = 1' A^-1 1, the determinant of A times (1 + t w), and
// the negative eigenvalues of A, one more when t < 0 and 1 + t w < 0, one fewer when t > 0
// and 1 + t w < 0 (the inertia of [[A, 1], [1', -1/t]] counted both ways).
// For vectors u and v, u' H^-1 v is C(u, v) + w m(u) m(v): w and the weighted means m at the
// top node, and C the sum over the clades of their children's weighted products of deviations
// from the clade's weighted means (a clade's mean is its children's means weighted by their
// weights; its own edge changes its weight, not its mean). C(1, v) = 0, so with s = E^-1 1,
// mean = m(s y) / m(s) and r = y - mean 1, r' W^-1 r = C(y, s y) - mean C(y, s), the top
// term being 0; with E the identity it is C(y, y). The values are centred on their plain mean
// first, so that the contrasts are differences of numbers of the size of the spread.
// A clade one of whose children is pinned (a tip on an edge of length 0, or a clade pinned by
// one below it on edges of length 0): its means are that child's, its other children's
// contrasts are taken from them, and the pinned child's own deviation is 0. As the pinned
// weight grows without bound, the clade's weight above an edge t > 0 tends to 1 / t and the
// pinned tip's length times the clade's factor 1 + t w tends to t; over an edge of length 0
// the clade is pinned in turn. False when the clade is the top node (a tip of variance 0) or
// its edge is negative or so short that rounding decides.
// A tip edge that is not 0 but so short that rounding could have made it 0 (a tip on an edge of
// length 0 at lambda next to 1, or a tip edge that crosses 0 as lambda grows past 1) nearly
// pins its clade: the walk divides by it as by any edge, which is exact enough since its large
// weight only multiplies a deviation as small as the edge, and the matrix is as far from
// singular as it is in the limit of an edge of 0. So it is doubtful exactly where that limit
// is singular: beside a pinned or another nearly pinned value on one node, on the top node,
// or over a clade edge that rounding decides; over a clade edge of 0 it nearly pins that clade.
template <bool with_scales>
bool tree_gls_fitter::pin_clade(int v, int pinned_child, double& contrasts, double& scale_contrasts,
                                determinant_product& determinant) {
  const int* const child_begin = tree_.child_begin.data();
  const int* const child_list = tree_.child_list.data();
  double* const weight_of = weight_.data();
  double* const mean_of = mean_.data();
  double* const scaled_mean_of = scaled_mean_.data();
  double* const scale_mean_of = scale_mean_.data();
  const double mean = mean_of[pinned_child];
  const double scaled_mean = scaled_mean_of[pinned_child];
  const double scale_mean = scale_mean_of[pinned_child];
  for (const int* c = child_list + child_begin[v]; c != child_list + child_begin[v + 1]; ++c) {
    if (*c == pinned_child) continue;
    const double deviation = weight_of[*c] * (mean_of[*c] - mean);
    if (with_scales) {
      contrasts += deviation * (scaled_mean_of[*c] - scaled_mean);
      scale_contrasts += deviation * (scale_mean_of[*c] - scale_mean);
    } else {
      contrasts += deviation * (mean_of[*c] - mean);
    }
  }
  mean_of[v] = mean;
  if (with_scales) {
    scaled_mean_of[v] = scaled_mean;
    scale_mean_of[v] = scale_mean;
  }
  if (v == 0) return false;
  const double* const value = value_.data();
  const double edge = value[v] - value[tree_.parent[static_cast<std::size_t>(v)]];
  if (edge == 0.0) {
    weight_of[v] = pinned;
    return true;
  }
  if (!(edge > doubtful_fraction * std::fabs(value[v]))) return false;
  weight_of[v] = 1.0 / edge;
  determinant.multiply(edge);
  return true;
}

template <bool with_scales>
gls_fit tree_gls_fitter::walk(double variance_factor, double log_row_scale_sum) {
  const int* const parent = tree_.parent.data();
  const double* const value = value_.data();
  const double* const inverse_scale = inverse_scale_.data();
  double* const weight_of = weight_.data();
  double* const mean_of = mean_.data();          // m(y)
  double* const scaled_mean_of = scaled_mean_.data();  // m(s y)
  double* const scale_mean_of = scale_mean_.data();    // m(s)
  unsigned char* const nearly_pinned = nearly_pinned_.data();
  gls_fit result;
  result.doubtful = false;
  determinant_product determinant;
  int negatives = 0;
  const int* const tip_node = tree_.tip_node.data();
  for (int row = 0; row < n_; ++row) {
    const int v = tip_node[row];
    const double edge = value[v] - value[parent[v]];
    const double centred = centred_[static_cast<std::size_t>(row)];
    mean_of[v] = centred;
    if (with_scales) {
      scaled_mean_of[v] = inverse_scale[row] * centred;
      scale_mean_of[v] = inverse_scale[row];
    }
    if (edge == 0.0) {
      weight_of[v] = pinned;
      continue;
    }
    nearly_pinned[v] = !(std::fabs(edge) > doubtful_fraction * std::fabs(value[v]));
    weight_of[v] = 1.0 / edge;
    if (std::isinf(weight_of[v])) {
      result.doubtful = true;
      return result;
    }
    if (edge < 0.0) ++negatives;
    determinant.multiply(edge);
  }
  const int* const internal_node = tree_.internal_node.data();
  const int* const child_begin = tree_.child_begin.data();
  const int* const child_list = tree_.child_list.data();
  double contrasts = 0.0;        // C(y, y), or C(y, s y)
  double scale_contrasts = 0.0;  // C(y, s)
  const std::size_t internal_count = tree_.internal_node.size();
  for (std::size_t k = 0; k < internal_count; ++k) {
    const int v = internal_node[k];
    const int* const first = child_list + child_begin[v];
    const int* const last = child_list + child_begin[v + 1];
    double weight = 0.0;
    double magnitude = 0.0;
    double sum = 0.0;
    double scaled_sum = 0.0;
    double scale_sum = 0.0;
    int pinned_child = -1;
    int nearly_pinned_children = 0;
    for (const int* c = first; c != last; ++c) {
      const double w = weight_of[*c];
      if (w == pinned) {
        if (pinned_child >= 0) {  // two values pinned to one node: singular
          result.doubtful = true;
          return result;
        }
        pinned_child = *c;
        continue;
      }
      nearly_pinned_children += nearly_pinned[*c];
      weight += w;
      magnitude += std::fabs(w);
      sum += w * mean_of[*c];
      if (with_scales) {
        scaled_sum += w * scaled_mean_of[*c];
        scale_sum += w * scale_mean_of[*c];
      }
    }
    // Two values pinned or nearly pinned to one node leave the matrix (nearly) singular, and so
    // does one on the top node or on a clade whose own edge is so short that rounding decides.
    if (nearly_pinned_children > (pinned_child >= 0 ? 0 : 1)) {
      result.doubtful = true;
      return result;
    }
    if (pinned_child >= 0) {
      if (!pin_clade<with_scales>(v, pinned_child, contrasts, scale_contrasts, determinant)) {
        result.doubtful = true;
        return result;
      }
      nearly_pinned[v] = 0;
      continue;
    }
    if (!(std::fabs(weight) > doubtful_fraction * magnitude)) {
      result.doubtful = true;
      return result;
    }
    const double inverse = 1.0 / weight;
    const double mean = sum * inverse;
    mean_of[v] = mean;
    double own_contrasts = 0.0;
    if (with_scales) {
      const double scaled_mean = scaled_sum * inverse;
      const double scale_mean = scale_sum * inverse;
      scaled_mean_of[v] = scaled_mean;
      scale_mean_of[v] = scale_mean;
      double own_scale_contrasts = 0.0;
      for (const int* c = first; c != last; ++c) {
        const double deviation = weight_of[*c] * (mean_of[*c] - mean);
        own_contrasts += deviation * (scaled_mean_of[*c] - scaled_mean);
        own_scale_contrasts += deviation * (scale_mean_of[*c] - scale_mean);
      }
      scale_contrasts += own_scale_contrasts;
    } else {
      for (const int* c = first; c != last; ++c) {
        const double deviation = mean_of[*c] - mean;
        own_contrasts += weight_of[*c] * deviation * deviation;
      }
    }
    contrasts += own_contrasts;
    if (v == 0) {  // the top node, the last, has no edge
      if (nearly_pinned_children != 0) {
        result.doubtful = true;
        return result;
      }
      break;
    }
    const double edge = value[v] - value[parent[v]];
    // A nearly pinned child pins the clade nearly in turn over an edge of length 0.
    nearly_pinned[v] = static_cast<unsigned char>(nearly_pinned_children != 0 && edge == 0.0);
    if (nearly_pinned_children != 0 && edge != 0.0 && !(edge > doubtful_fraction * std::fabs(value[v]))) {
      result.doubtful = true;
      return result;
    }
    const double change = edge * weight;
    const double factor = 1.0 + change;
    if (!(std::fabs(factor) > doubtful_fraction * (1.0 + std::fabs(change)))) {
      result.doubtful = true;
      return result;
    }
    weight_of[v] = weight / factor;
    if (factor < 0.0) negatives += edge < 0.0 ? 1 : -1;
    determinant.multiply(factor);
  }
  if (negatives != 0) return result;  // not positive definite: no likelihood
  result.factored = true;
  const double centred_mean = with_scales ? scaled_mean_of[0] / scale_mean_of[0] : mean_of[0];
  result.mean = centred_mean + centre_;
  const double quadratic = with_scales ? contrasts - centred_mean * scale_contrasts : contrasts;
  result.variance = variance_factor * quadratic;
  if (!(result.variance > 0.0)) return result;
  result.has_likelihood = true;
  result.log_likelihood =
      gaussian_log_likelihood(quadratic, result.variance, n_, log_row_scale_sum + determinant.logarithm());
  return result;
}

tree_lambda_fitter::tree_lambda_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y)
    : tree_(tree), fitter_(tree, y), variance_factor_(1.0 / (y.Nrows() - 1.0)) {
  double* const value = fitter_.node_values();
  for (int v : tree_.tip_node) value[v] = tree_.depth[static_cast<std::size_t>(v)];
}

gls_fit tree_lambda_fitter::fit_at(double lambda) {
  double* const value = fitter_.node_values();
  for (int v : tree_.internal_node) value[v] = tree_.depth[static_cast<std::size_t>(v)] * lambda;
  return fitter_.fit(variance_factor_, 0.0);
}

tree_ou_fitter::tree_ou_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y)
    : tree_(tree),
      n_(tree.tips),
      length_(static_cast<std::size_t>(tree.node_count()), 0.0),
      nearer_(length_.size(), 0.0),
      nearest_child_(length_.size(), -1),
      edge_variance_(length_.size()),
      edge_decay_(length_.size()),
      depth_weight_(length_.size(), 1.0),
      reach_(length_.size(), 1.0),
      weight_(length_.size()),
      left_mean_(length_.size()),
      right_one_mean_(length_.size()),
      right_mean_(length_.size()) {
  centre_ = centre_trait(y, centred_);
  const int count = tree.node_count();
  const std::vector<double>& depth = tree.depth;
  const std::vector<int>& parent = tree.parent;
  for (int v = 1; v < count; ++v)
    length_[static_cast<std::size_t>(v)] = depth[static_cast<std::size_t>(v)] - depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
  // The depth of each node's nearest tip, from the last node in pre-order to the first.
  std::vector<double> nearest(static_cast<std::size_t>(count), std::numeric_limits<double>::infinity());
  for (int v = count; v-- > 0;) {
    const std::size_t at = static_cast<std::size_t>(v);
    if (tree.tip_row[at] >= 0) nearest[at] = depth[at];
    if (v == 0) break;
    double& above = nearest[static_cast<std::size_t>(parent[at])];
    above = std::fmin(above, nearest[at]);
  }
  for (int v = 1; v < count; ++v) {
    const std::size_t at = static_cast<std::size_t>(v);
    const std::size_t up = static_cast<std::size_t>(parent[at]);
    nearer_[at] = nearest[at] - nearest[up];
    if (nearer_[at] == 0.0 && nearest_child_[up] < 0) nearest_child_[up] = v;
  }
}

// The clade's products of deviations from its estimates (left, right_one, right) over the
// children first ... last, all but `skipped` (-1 for none), added to the contrasts.
void tree_ou_fitter::add_contrasts(const int* first, const int* last, int skipped, double left, double right_one,
                                   double right) {
  for (const int* c = first; c != last; ++c) {
    if (*c == skipped) continue;
    const std::size_t at = static_cast<std::size_t>(*c);
    const double deviation = weight_[at] * (left_mean_[at] - left);
    contrasts_ += deviation * (right_mean_[at] - depth_weight_[at] * right);
    one_contrasts_ += deviation * (right_one_mean_[at] - depth_weight_[at] * right_one);
  }
}

// A clade one of whose children is pinned holds that child's value exactly: its other
// children's deviations are taken from that value. The caller then measures the clade above
// its edge as a tip of that value (the pinned tip's variance 0 and the clade's factor
// 1 + variance x weight tend together to the edge's variance), or pins it in turn over an edge
// of length 0.
void tree_ou_fitter::pin_clade(int v, int pinned_child) {
  const int* const child_begin = tree_.child_begin.data();
  const int* const child_list = tree_.child_list.data();
  const double left = left_mean_[static_cast<std::size_t>(pinned_child)];
  const double right_one = right_one_mean_[static_cast<std::size_t>(pinned_child)];
  const double right = right_mean_[static_cast<std::size_t>(pinned_child)];
  add_contrasts(child_list + child_begin[v], child_list + child_begin[v + 1], pinned_child, left, right_one, right);
  const std::size_t at = static_cast<std::size_t>(v);
  left_mean_[at] = left;
  right_one_mean_[at] = right_one;
  right_mean_[at] = right;
  reach_[at] = 1.0;  // the clade's nearest tip is the pinned one, at its own depth
}

// One walk up the tree. Seen from a node, its subtree measures the node's value with a weight
// (the information it holds) and an estimate. Each child, seen through its edge (which keeps
// exp(-a l) of the value and adds the variance s), is an independent measurement: the node's
// weight is the sum of the children's and its estimate their weighted mean, and the children's
// weighted products of deviations from it add to u' S^-1 v; above the node's own edge its
// weight w becomes w / (1 + s w), and ln det S gains ln(1 + s w) (each tip ln s). Kept relative
// to the nearest tip, a child whose nearest tip lies deeper by g enters its parent's weight
// times exp(-2a g), and on the side D u that factor weighs its estimate too, while the side
// D^-1 v takes the child's own weighted estimate: so the left estimates stay weighted means
// (those of D 1 are all 1 and need no walk) and the right ones stay of the size of the values.
// The top node's value is 0: its children's estimates are measured against 0 itself, which
// gives 1' W^-1 1, 1' W^-1 y, and the rest of the quadratic form. The values are centred on
// their plain mean first, and with C(., .) the clades' sums of products, r' W^-1 r for
// r = y - mean 1 is C(y, y) - mean C(y, 1) and the top's products of r.
gls_fit tree_ou_fitter::fit_at(double alpha) {
  const double minus_two_alpha = -2.0 * alpha;
  const double two_alpha = 2.0 * alpha;
  const std::size_t count = length_.size();
  for (std::size_t v = 1; v < count; ++v) {
    // (1 - exp(-2a l)) / (2a) from expm1 where the difference would lose digits.
    const double exponent = length_[v] * minus_two_alpha;
    if (exponent > -0.35) {
      const double change = std::expm1(exponent);
      edge_variance_[v] = -change / two_alpha;
      edge_decay_[v] = 1.0 + change;
    } else {
      const double decay = std::exp(exponent);
      edge_variance_[v] = (1.0 - decay) / two_alpha;
      edge_decay_[v] = decay;
    }
    depth_weight_[v] = nearer_[v] == 0.0 ? 1.0 : std::exp(nearer_[v] * minus_two_alpha);
  }
  gls_fit result;
  result.doubtful = true;
  contrasts_ = 0.0;
  one_contrasts_ = 0.0;
  determinant_product determinant;
  const std::vector<double>& depth = tree_.depth;
  // An edge whose variance is at most this fraction of the variance of the node below it.
  auto too_short = [&](std::size_t v) {
    if (length_[v] > doubtful_fraction * depth[v]) return false;  // the fraction is at least l / depth
    return !(edge_variance_[v] > doubtful_fraction * (-std::expm1(depth[v] * minus_two_alpha) / two_alpha));
  };
  // The weight of a node whose value is known from below only through its own edge: an edge of
  // 0 pins the value; one too short to trust leaves the point to the matrix (false).
  auto add_edge = [&](std::size_t v) {
    if (length_[v] == 0.0) {
      weight_[v] = pinned;
      return true;
    }
    if (too_short(v)) return false;
    weight_[v] = 1.0 / edge_variance_[v];
    determinant.multiply(edge_variance_[v]);
    return true;
  };
  for (int row = 0; row < n_; ++row) {
    const std::size_t v = static_cast<std::size_t>(tree_.tip_node[static_cast<std::size_t>(row)]);
    const double centred = centred_[static_cast<std::size_t>(row)];
    left_mean_[v] = centred;
    right_one_mean_[v] = 1.0;
    right_mean_[v] = centred;
    reach_[v] = 1.0;
    if (!add_edge(v)) return result;
  }
  const int* const child_begin = tree_.child_begin.data();
  const int* const child_list = tree_.child_list.data();
  for (int v : tree_.internal_node) {
    if (v == 0) break;  // the top node, the last, holds the value 0
    const std::size_t at = static_cast<std::size_t>(v);
    const int* const first = child_list + child_begin[v];
    const int* const last = child_list + child_begin[v + 1];
    double weight = 0.0;
    double left_sum = 0.0;
    double right_one_sum = 0.0;
    double right_sum = 0.0;
    int pinned_child = -1;
    for (const int* c = first; c != last; ++c) {
      const std::size_t child = static_cast<std::size_t>(*c);
      const double w = weight_[child];
      if (w == pinned) {
        if (pinned_child >= 0) return result;  // two values pinned to one node: singular
        pinned_child = *c;
        continue;
      }
      const double near_weight = w * depth_weight_[child];
      weight += near_weight;
      left_sum += near_weight * left_mean_[child];
      right_one_sum += w * right_one_mean_[child];
      right_sum += w * right_mean_[child];
    }
    if (pinned_child >= 0) {
      pin_clade(v, pinned_child);
      if (!add_edge(at)) return result;
      continue;
    }
    const double inverse = 1.0 / weight;
    const double left_mean = left_sum * inverse;
    const double right_one_mean = right_one_sum * inverse;
    const double right_mean = right_sum * inverse;
    add_contrasts(first, last, -1, left_mean, right_one_mean, right_mean);
    left_mean_[at] = left_mean;
    right_one_mean_[at] = right_one_mean;
    right_mean_[at] = right_mean;
    const std::size_t near = static_cast<std::size_t>(nearest_child_[at]);
    reach_[at] = reach_[near] * edge_decay_[near];
    const double factor = 1.0 + edge_variance_[at] * weight * reach_[at];
    weight_[at] = weight / factor;
    determinant.multiply(factor);
  }
  const int* const first = child_list + child_begin[0];
  const int* const last = child_list + child_begin[1];
  double one_sum = 0.0;
  double sum = 0.0;
  for (const int* c = first; c != last; ++c) {
    const std::size_t child = static_cast<std::size_t>(*c);
    if (weight_[child] == pinned) return result;  // a tip of variance 0
    one_sum += weight_[child] * right_one_mean_[child];
    sum += weight_[child] * right_mean_[child];
  }
  const double centred_mean = sum / one_sum;
  double top = 0.0;
  for (const int* c = first; c != last; ++c) {
    const std::size_t child = static_cast<std::size_t>(*c);
    top += weight_[child] * (left_mean_[child] - centred_mean) * (right_mean_[child] - centred_mean * right_one_mean_[child]);
  }
  const double quadratic = contrasts_ - centred_mean * one_contrasts_ + top;
  const double log_determinant = determinant.logarithm();
  if (!std::isfinite(quadratic) || !std::isfinite(centred_mean) || !std::isfinite(log_determinant)) return result;
  result.doubtful = false;
  result.factored = true;
  result.mean = centred_mean + centre_;
  result.variance = (1.0 / static_cast<double>(n_)) * quadratic;
  if (!(result.variance > 0.0)) return result;
  result.has_likelihood = true;
  result.log_likelihood = gaussian_log_likelihood(quadratic, result.variance, n_, log_determinant);
  return result;
}

namespace {

// The largest 2a (T - V(i, i)) for which a selection point keeps the walk with row scales:
// its scales, the shallow tips' values of H and their products stay far inside the range of
// numbers (that walk drifts from about 2a (T - V(i, i)) = 390 on and fails by 709).
constexpr double widest_scale_exponent = 64.0;

}  // namespace

tree_selection_fitter::tree_selection_fitter(const gls_tree& tree, const NEWMAT::ColumnVector& y)
    : tree_(tree), fitter_(tree, y) {
  for (int v : tree_.tip_node) tip_variance_.push_back(tree_.depth[static_cast<std::size_t>(v)]);
  for (double variance : tip_variance_) height_ = std::fmax(height_, variance);
  for (double variance : tip_variance_) {
    gap_sum_ += height_ - variance;
    widest_gap_ = std::fmax(widest_gap_, height_ - variance);
  }
  // An ultrametric tree keeps the row-scale walk at every strength.
  if (widest_gap_ > 0.0) deep_.emplace(tree, y);
}

gls_fit tree_selection_fitter::fit_at(double alpha) {
  if (2.0 * alpha * widest_gap_ > widest_scale_exponent) return deep_->fit_at(alpha);
  const double minus_two_alpha = -2.0 * alpha;
  const double two_alpha = 2.0 * alpha;
  const double inverse_two_alpha = 1.0 / two_alpha;
  const double at_top = std::exp(height_ * minus_two_alpha);
  double* const value = fitter_.node_values();
  double* const inverse_scale = fitter_.inverse_row_scales();
  for (int v : tree_.internal_node)
    value[v] = (std::exp((height_ - tree_.depth[static_cast<std::size_t>(v)]) * minus_two_alpha) - at_top) * inverse_two_alpha;
  value[0] = 0.0;
  for (int row = 0; row < tree_.tips; ++row) {
    const double at_tip = std::exp((height_ - tip_variance_[static_cast<std::size_t>(row)]) * minus_two_alpha);
    value[tree_.tip_node[static_cast<std::size_t>(row)]] = (at_tip - at_top) * inverse_two_alpha;
    inverse_scale[row] = at_tip;
  }
  return fitter_.fit(1.0 / static_cast<double>(tree_.tips), two_alpha * gap_sum_);
}

}  // namespace heartwood
