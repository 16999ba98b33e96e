// draw_tree: the tree as text on standard output, one row per node in pre-order, with its edges
// in code page 437 line characters and each tip's name at the end of its row.
#include "engine/error_reporting.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/phylogeny/tree_walks.h"

#include "engine/platform/console.h"

#include <newmat/newmat.h>

#include <climits>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

// Cell marks of the drawing's grid.
constexpr double empty_cell = 0.0;
constexpr double tip_end = -1.0;   // a horizontal line, then the tip's name
constexpr double vertical = 1.0;
constexpr double tee = 3.0;        // a vertical line with a branch to the right
constexpr double corner_up = 5.0;  // a line from above turning right
constexpr double corner_down = 7.0;  // a line from the left turning down

// One node of the drawing: its depth and whether it is internal, in pre-order.
struct drawn_node {
  int depth;
  bool is_internal;
};

// Ends the engine when a drawing cannot be held: its grid is more cells than the matrix
// library can count, or the memory for it (or for the rows and names) ran out.
[[noreturn]] void fail_too_large() { run_time_error("tree too large to draw..."); }

void draw(const phylogeny& t) {
  std::vector<drawn_node> rows;
  name_list names;
  int deepest_tip = 0;
  int deepest_node = 0;
  walk_with_depth(t, [&](node_type* at, int depth) {
    rows.push_back({depth, at->data.is_internal});
    if (depth > deepest_node) deepest_node = depth;
    if (!at->data.is_internal) {
      if (depth > deepest_tip) deepest_tip = depth;
      names.push_back(at->data.name);
    }
  });
  if (rows.empty()) return;

  // Two columns past the deepest tip, or past the deepest node when an internal node without
  // tips below it lies deeper, so that every node's cells fall inside the grid.
  const int row_count = static_cast<int>(rows.size());
  const int column_count = (deepest_node > deepest_tip ? deepest_node : deepest_tip) + 2;
  // The matrix library counts its elements in an int: a larger grid would wrap that count.
  if (static_cast<long long>(row_count) * column_count > INT_MAX) fail_too_large();
  NEWMAT::Matrix grid(row_count, column_count);
  grid = empty_cell;

  for (int r = 1; r <= row_count; ++r) {
    const drawn_node& node = rows[r - 1];
    grid(r, node.depth + 1) = corner_up;
    grid(r, node.depth + 2) = node.is_internal ? corner_down : tip_end;
  }

  // Join each node to its parent or previous sibling: the column above the node fills with
  // vertical lines up to the parent's corner or the previous sibling's corner, which becomes a
  // tee. The climb also stops at a tip's mark, which is where a tip that has children joins
  // them (in a tree read from Newick text tips have none).
  for (int r = 2; r <= row_count; ++r) {
    const int column = rows[r - 1].depth + 1;
    int k = r - 1;
    while (grid(k, column) != corner_down && grid(k, column) != corner_up && grid(k, column) != tip_end) {
      grid(k, column) = vertical;
      --k;
    }
    if (grid(k, column) == corner_up) grid(k, column) = tee;
  }

  std::size_t next_name = 0;
  std::string line;
  for (int r = 1; r <= row_count; ++r) {
    line.clear();
    for (int c = 1; c <= column_count; ++c) {
      const double cell = grid(r, c);
      if (cell == tip_end) {
        line += '\xC4';
        line += names[next_name++];
      } else if (cell == vertical) {
        line += '\xB3';
      } else if (cell == tee) {
        line += '\xC3';
      } else if (cell == corner_up) {
        line += '\xC0';
      } else if (cell == corner_down) {
        line += '\xBF';
      } else {
        line += ' ';
      }
    }
    std::cout << line << std::endl;
  }
}

}  // namespace

void phylogeny::draw_tree() const {
  try {
    draw(*this);
  } catch (const std::bad_alloc&) {
    fail_too_large();
  } catch (const RBD_COMMON::Bad_alloc&) {
    fail_too_large();
  }
}

}  // namespace heartwood
