// resolve_polytomies_randomly, simulate_tree, make_ultrametric and erase_iterator_at.
#include "comparative/tree_resolution.h"

#include "comparative/flat_tree.h"
#include "engine/error_reporting.h"
#include "engine/phylogeny/number_text.h"
#include "engine/platform/crt_rand.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <utility>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

node_info make_record(bool is_internal, int id, double branch_length, std::string name) {
  node_info record;
  record.is_internal = is_internal;
  record.id = id;
  record.branch_length = branch_length;
  record.name = std::move(name);
  return record;
}

}  // namespace

namespace {

// Which child positions of one node are still its children, and the i-th of them: a Fenwick
// tree of counts over positions that are only ever taken away or added at the end.
class present_positions {
 public:
  // Positions 0 ... present - 1 are present; positions up to capacity - 1 may be added later.
  present_positions(int present, int capacity) : counts_(static_cast<std::size_t>(capacity) + 1, 0) {
    for (int position = 1; position <= present; ++position) counts_[at(position)] = 1;
    for (int position = 1; position <= capacity; ++position) {
      const int up = position + (position & -position);
      if (up <= capacity) counts_[at(up)] += counts_[at(position)];
    }
    top_bit_ = 1;
    while (top_bit_ * 2 <= capacity) top_bit_ *= 2;
  }
  void add(int position, int delta) {
    for (int i = position + 1; i < static_cast<int>(counts_.size()); i += i & -i) counts_[at(i)] += delta;
  }
  // The position of the present one with `rank` present ones before it.
  int select(int rank) const {
    int position = 0;
    for (int step = top_bit_; step > 0; step /= 2) {
      const int next = position + step;
      if (next < static_cast<int>(counts_.size()) && counts_[at(next)] <= rank) {
        position = next;
        rank -= counts_[at(next)];
      }
    }
    return position;
  }

 private:
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }
  std::vector<int> counts_;
  int top_bit_;
};

// The polytomies of a tree in the order a pass over it meets them, kept up to date as they are
// resolved, so that a pass visits only them. The order is a linked list of entries: each
// polytomy's begin and end enclose the entries of its subtree, and each of its child positions
// whose subtree holds polytomies has a begin and an end of its own around them. Joining two
// children moves their enclosed runs, in the order joined, into a new run at the end of the
// polytomy's own, as the new node is its last child; a resolved polytomy takes its own entries
// out, and a child run left empty is dropped. Entry 0 is the list's head.
class polytomy_order {
 public:
  using node_type = node_tree::node_type;

  explicit polytomy_order(const node_tree& t) {
    entries_.push_back({0, 0, kind::head, -1, -1, false});
    struct frame {
      node_type* node;
      int polytomy;    // index when the node is a polytomy, else -1
      int slot_of;     // the polytomy whose child it is, else -1
      int slot;        // its child position there
      int children_seen;
    };
    std::vector<frame> path;
    auto enter = [&](node_type* x) {
      frame f{x, -1, -1, -1, 0};
      if (!path.empty() && path.back().polytomy >= 0) {
        f.slot_of = path.back().polytomy;
        f.slot = path.back().children_seen;
        polytomies_[at(f.slot_of)].slot_begin[at(f.slot)] = append(kind::slot_begin, f.slot_of, f.slot);
      }
      if (!path.empty()) ++path.back().children_seen;
      int children = 0;
      for (node_type* c = x->first_child; c != nullptr; c = c->next_sibling) ++children;
      if (x->data.is_internal && children > 2) {
        f.polytomy = static_cast<int>(polytomies_.size());
        polytomies_.emplace_back(x, children);
        polytomies_.back().begin = append(kind::polytomy_begin, f.polytomy, -1);
        for (node_type* c = x->first_child; c != nullptr; c = c->next_sibling) polytomies_.back().slot_node.push_back(c);
      }
      path.push_back(f);
    };
    auto leave = [&] {
      const frame f = path.back();
      path.pop_back();
      if (f.polytomy >= 0) polytomies_[at(f.polytomy)].end = append(kind::polytomy_end, f.polytomy, -1);
      if (f.slot_of >= 0) {
        polytomy& parent = polytomies_[at(f.slot_of)];
        const int begin = parent.slot_begin[at(f.slot)];
        if (entries_[at(begin)].next == 0 && entries_[0].prev == begin) {
          // Nothing inside: the run is not needed.
          remove(begin);
          parent.slot_begin[at(f.slot)] = -1;
        } else {
          parent.slot_end[at(f.slot)] = append(kind::slot_end, f.slot_of, f.slot);
          parent.markers.push_back(begin);
          parent.markers.push_back(parent.slot_end[at(f.slot)]);
        }
      }
    };
    node_type* const head = t.head_node();
    node_type* x = t.first_in_preorder();
    while (x != head) {
      enter(x);
      if (x->first_child != nullptr) {
        x = x->first_child;
        continue;
      }
      leave();
      while (x->next_sibling == nullptr) {
        x = x->parent;
        leave();
      }
      x = x->next_sibling;
    }
  }

  // Joins two random children of each polytomy in the order a pass meets them, pass after
  // pass, until none is left.
  template <class Join>
  void resolve(Join join) {
    int unresolved = static_cast<int>(polytomies_.size());
    while (unresolved > 0) {
      int cursor = entries_[0].next;
      while (cursor != 0) {
        const entry e = entries_[at(cursor)];
        if (e.what == kind::polytomy_begin) {
          polytomy& p = polytomies_[at(e.polytomy)];
          join_two(p, e.polytomy, join);
          if (p.remaining > 2) {
            cursor = entries_[at(cursor)].next;
            continue;
          }
          --unresolved;
          const int before = e.prev;
          for (int marker : p.markers) remove(marker);
          remove(p.end);
          remove(p.begin);
          cursor = next_after_empty_runs(before);
        } else if (e.what == kind::slot_begin) {
          cursor = next_after_empty_runs(cursor);
        } else {
          cursor = e.next;
        }
      }
    }
  }

 private:
  enum class kind : unsigned char { head, polytomy_begin, polytomy_end, slot_begin, slot_end };
  struct entry {
    int prev, next;
    kind what;
    int polytomy, slot;
    bool removed = false;
  };
  struct polytomy {
    polytomy(node_type* at_node, int children)
        : node(at_node),
          remaining(children),
          slot_begin(static_cast<std::size_t>(children), -1),
          slot_end(static_cast<std::size_t>(children), -1),
          present(children, 2 * children - 2) {}
    node_type* node;
    int remaining;
    int begin = 0, end = 0;
    std::vector<node_type*> slot_node;  // by child position; joining nodes take new positions
    std::vector<int> slot_begin, slot_end;
    present_positions present;
    std::vector<int> markers;  // every child-run entry made for it
  };

  static std::size_t at(int i) { return static_cast<std::size_t>(i); }

  int append(kind what, int polytomy, int slot) { return insert_before(0, what, polytomy, slot); }
  int insert_before(int position, kind what, int polytomy, int slot) {
    const int made = static_cast<int>(entries_.size());
    entries_.push_back({entries_[at(position)].prev, position, what, polytomy, slot, false});
    entries_[at(entries_[at(position)].prev)].next = made;
    entries_[at(position)].prev = made;
    return made;
  }
  void remove(int e) {
    entry& gone = entries_[at(e)];
    if (gone.removed) return;
    entries_[at(gone.prev)].next = gone.next;
    entries_[at(gone.next)].prev = gone.prev;
    gone.removed = true;
  }
  // Moves the run first ... last just before `position`.
  void move_before(int first, int last, int position) {
    const int before = entries_[at(first)].prev, after = entries_[at(last)].next;
    entries_[at(before)].next = after;
    entries_[at(after)].prev = before;
    const int target_prev = entries_[at(position)].prev;
    entries_[at(target_prev)].next = first;
    entries_[at(first)].prev = target_prev;
    entries_[at(last)].next = position;
    entries_[at(position)].prev = last;
  }
  // From `from` (a surviving entry), drops every child run that is now empty, also the runs
  // around them that this empties, and returns the entry after.
  int next_after_empty_runs(int from) {
    int p = from;
    for (;;) {
      const entry& e = entries_[at(p)];
      const entry& n = entries_[at(e.next)];
      if (e.what != kind::slot_begin || n.what != kind::slot_end || n.polytomy != e.polytomy || n.slot != e.slot) break;
      polytomy& owner = polytomies_[at(e.polytomy)];
      owner.slot_begin[at(e.slot)] = owner.slot_end[at(e.slot)] = -1;
      const int before = e.prev;
      remove(e.next);
      remove(p);
      p = before;
    }
    return entries_[at(p)].next;
  }

  template <class Join>
  void join_two(polytomy& p, int index, Join join) {
    const int k = p.remaining;
    const int i = crt_rand() % k;
    int j = crt_rand() % k;
    while (j == i) j = crt_rand() % k;
    const int first = p.present.select(i);
    const int second = p.present.select(j);
    p.present.add(first, -1);
    p.present.add(second, -1);
    const int joined = static_cast<int>(p.slot_node.size());
    p.slot_node.push_back(join(p.node, p.slot_node[at(first)], p.slot_node[at(second)]));
    p.present.add(joined, 1);
    p.slot_begin.push_back(-1);
    p.slot_end.push_back(-1);
    if (p.slot_begin[at(first)] >= 0 || p.slot_begin[at(second)] >= 0) {
      const int begin = insert_before(p.end, kind::slot_begin, index, joined);
      for (int moved : {first, second})
        if (p.slot_begin[at(moved)] >= 0) move_before(p.slot_begin[at(moved)], p.slot_end[at(moved)], p.end);
      const int end = insert_before(p.end, kind::slot_end, index, joined);
      p.slot_begin[at(joined)] = begin;
      p.slot_end[at(joined)] = end;
      p.markers.push_back(begin);
      p.markers.push_back(end);
    }
    --p.remaining;
  }

  std::vector<entry> entries_;
  std::vector<polytomy> polytomies_;
};

}  // namespace

// Each pass over the tree joins two children of every node with more than two, drawn at
// random, under a new node appended as that node's last child; the pass then goes on into the
// node's remaining children, and reaches the two moved subtrees after them. The two children
// are moved rather than copied and erased: the tree that results is the same. A pass visits
// only the nodes with more than two children, in the order a walk over the whole tree would.
phylogeny phylogeny::resolve_polytomies_randomly(double branch_length) const {
  phylogeny resolved(*this);
  const node_info joining = make_record(true, 666, branch_length, "node");
  polytomy_order order(resolved);
  order.resolve([&](node_type* x, node_type* first, node_type* second) {
    node_type* const join = resolved.add_child(preorder_iterator(x), joining).node;
    link_last_child(join, resolved.unlink(first));
    link_last_child(join, resolved.unlink(second));
    return join;
  });
  return resolved;
}

// Growth passes split tips (r = rand() % 100, a split when r <= 100p) until the tree has n tips,
// stopping a pass at once when it gets there; every pass ends with each tip one unit longer.
// Then final passes lengthen every tip by one unit and draw for each, until a pass in which some
// tip drew a split. All tips end level: a tip that splits at length 0 takes the pass's unit
// itself and its children start at -1.
phylogeny phylogeny::simulate_tree(int n, double p) const {
  if (n < 2) run_time_error("simulate_tree: a simulated tree needs at least 2 tips");
  if (p < 0) run_time_error("simulate_tree: the splitting probability must not be negative");
  phylogeny grown;
  const preorder_iterator root = grown.set_root(make_record(true, 0, 0.0, "root"));
  grown.add_child(root, make_record(false, 1, 0.0, "1"));
  grown.add_child(root, make_record(false, 2, 0.0, "2"));
  int counter = 2;
  int tips = 2;
  const auto splits = [&](int r) { return !(100.0 * p < r); };
  const auto lengthen_tips = [&] {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x))
      if (!x->data.is_internal) x->data.branch_length += 1.0;
  };

  do {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x)) {
      if (!x->data.is_internal && splits(crt_rand() % 100)) {
        double child_length = 0.0;
        if (x->data.branch_length == 0.0) {
          x->data.branch_length = 1.0;
          child_length = -1.0;
        }
        for (int child = 0; child < 2; ++child) {
          ++counter;
          grown.add_child(preorder_iterator(x), make_record(false, counter, child_length, x->data.name + int_to_text(counter)));
        }
        x->data.is_internal = true;
        x->data.name = "node";
        ++tips;
      }
      if (tips == n) break;
    }
    lengthen_tips();
  } while (tips != n);

  bool split_drawn = false;
  while (!split_drawn) {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x)) {
      if (x->data.is_internal) continue;
      x->data.branch_length += 1.0;
      if (splits(crt_rand() % 100)) split_drawn = true;
    }
  }
  return grown;
}

// Each tip name stands for the first node bearing it, as root_to_tip_length and find_node take
// it. Its distance from the root is root_to_tip_length's upward sum (up to the first node with
// id 0, left out): the difference of two sums from the top where those are exact, otherwise
// added up the path, once per node.
phylogeny phylogeny::make_ultrametric() const {
  const double longest = max_root_to_tip_length();
  phylogeny level(*this);
  const flat_tree here = flatten(*this);
  const flat_tree there = flatten(level);
  const sums_from_top from_top = lengths_from_top(here);
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  // The nearest node with id 0 at or above each node, -1 when there is none.
  std::vector<int> id_zero(at(here.size()), -1);
  std::unordered_map<std::string_view, int> first_named;
  for (int i = 0; i < here.size(); ++i) {
    const int up = here.parent[at(i)];
    id_zero[at(i)] = here.node[at(i)]->data.id == 0 ? i : (up >= 0 ? id_zero[at(up)] : -1);
    first_named.try_emplace(here.node[at(i)]->data.name, i);
  }
  const auto from_root = [&](int x) {
    const int stop = id_zero[at(x)];
    if (stop == x) return 0.0;
    if (from_top.exact[at(x)] != 0) return stop >= 0 ? from_top.sum[at(x)] - from_top.sum[at(stop)] : from_top.sum[at(x)];
    double sum = 0.0;
    for (node_type* up = here.node[at(x)]; up != nullptr && up->data.id != 0; up = up->parent) sum += up->data.branch_length;
    return sum;
  };
  std::unordered_map<int, double> known_distance;
  for (int i = 0; i < here.size(); ++i) {
    if (!here.is_tip(i)) continue;
    const int first = first_named.at(here.node[at(i)]->data.name);
    auto known = known_distance.find(first);
    if (known == known_distance.end()) known = known_distance.emplace(first, from_root(first)).first;
    const double missing = longest - known->second;
    if (missing != 0.0) {
      double& length = there.node[at(first)]->data.branch_length;
      length = missing + length;
    }
  }
  return level;
}

std::vector<preorder_iterator> erase_iterator_at(std::vector<preorder_iterator> positions, int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < positions.size())
    positions.erase(positions.begin() + index);
  return positions;
}

}  // namespace heartwood
