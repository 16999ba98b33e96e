// The generic tree container: structure operations, iterator walks, deep copies, and the
// assertion texts of violated preconditions (checked in child processes).
#include "engine/tree_class/tree.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using int_tree = tree<int>;

// Pre-order payloads, with "(" and ")" around each node's children.
std::string shape(const int_tree& t) {
  // Walks the node links directly rather than through iterators. A node with children opens "("
  // and descends to its first child; otherwise the walk climbs parents, closing one ")" per level,
  // until a node has a next sibling, and moves there with a blank between. The expected strings
  // show that the last top-level node's next sibling is the head node (no trailing blank after
  // "1(...)"), which ends the loop; a second top-level node, as in "1(...) 7", gets a blank.
  std::string text;
  auto* head = t.head_node();
  auto* node = t.first_in_preorder();
  // An empty tree gives an empty string: the first pre-order node is then the head or null, and
  // the loop never runs.
  while (node != head && node != nullptr) {
    text += std::to_string(node->data);
    if (node->first_child != nullptr) {
      text += '(';
      node = node->first_child;
      continue;
    }
    while (node->next_sibling == nullptr) {
      node = node->parent;
      text += ')';
    }
    node = node->next_sibling;
    if (node != head) text += ' ';
  }
  return text;
}

// 1(2 3(4 5) 6)
int_tree sample() {
  // add_child appends after the existing children, so the root's children come out as 2, 3, 6.
  int_tree t;
  auto root = t.set_root(1);
  t.add_child(root, 2);
  auto three = t.add_child(root, 3);
  t.add_child(three, 4);
  t.add_child(three, 5);
  t.add_child(root, 6);
  return t;
}

// Returns the first node in pre-order carrying the payload, or end() when none does.
int_tree::preorder_iterator at(const int_tree& t, int payload) {
  for (auto it = t.begin(); it != t.end(); ++it)
    if (*it == payload) return it;
  return t.end();
}

TEST(tree_container, empty_tree) {
  int_tree t;
  EXPECT_TRUE(t.begin() == t.end());
  EXPECT_EQ(t.size(), 0u);
  // In an empty tree begin() equals end(), and inserting there makes the value the root.
  t.insert(t.begin(), 7);
  EXPECT_EQ(shape(t), "7");
  EXPECT_EQ(t.size(), 1u);
}

TEST(tree_container, builds_and_walks_in_preorder) {
  const int_tree t = sample();
  EXPECT_EQ(shape(t), "1(2 3(4 5) 6)");
  EXPECT_EQ(t.size(), 6u);
  std::string walked;
  for (auto it = t.begin(); it != t.end(); ++it) walked += std::to_string(*it);
  EXPECT_EQ(walked, "123456");
  // Pre-order stepping forms a ring: one step past the last node (6) reaches end(), the head, and
  // a further step returns to begin(); stepping back retraces it, and += and -= move by a count of
  // steps.
  auto it = at(t, 6);
  ++it;
  EXPECT_TRUE(it == t.end());
  ++it;
  EXPECT_TRUE(it == t.begin());
  --it;
  EXPECT_TRUE(it == t.end());
  --it;
  EXPECT_EQ(*it, 6);
  it -= 2;
  EXPECT_EQ(*it, 4);
  it += 2;
  EXPECT_EQ(*it, 6);
  // From begin() one step back is head, and nothing moves on a count of 0.
  auto first = t.begin();
  --first;
  EXPECT_TRUE(first == t.end());
  first += 0;
  EXPECT_TRUE(first == t.end());
  // skip_below makes the next ++ pass over the subtree of 3, landing on 6 instead of 4.
  auto skipping = at(t, 3);
  skipping.skip_below();
  ++skipping;
  EXPECT_EQ(*skipping, 6);
}

TEST(tree_container, child_iteration) {
  const int_tree t = sample();
  const auto root = t.begin();
  std::string children;
  for (auto c = t.children_begin(root); c != t.children_end(root); ++c) children += std::to_string(*c);
  EXPECT_EQ(children, "236");
  auto last = t.children_end(root);
  ++last;  // at the end of the range a step forward stays there
  EXPECT_TRUE(last == t.children_end(root));
  --last;
  EXPECT_EQ(*last, 6);
  EXPECT_EQ(t.child_count(root), 3u);
  EXPECT_EQ(*t.nth_child(root, 1), 3);
  // Asking past the last child gives a null node, not end(); next_sibling_of the last child and
  // parent_of the root do the same.
  EXPECT_EQ(t.nth_child(root, 3).node, nullptr);
  EXPECT_EQ(*t.next_sibling_of(at(t, 2)), 3);
  EXPECT_EQ(t.next_sibling_of(at(t, 6)).node, nullptr);
  EXPECT_EQ(t.depth(root), 0);
  EXPECT_EQ(t.depth(at(t, 5)), 2);
  EXPECT_EQ(t.sibling_index(at(t, 2)), 0u);
  EXPECT_EQ(t.sibling_index(at(t, 6)), 2u);
  EXPECT_EQ(*t.parent_of(at(t, 4)), 3);
  EXPECT_EQ(t.parent_of(root).node, nullptr);
  // A pre-order iterator made from the end of a child range stands after the parent's subtree.
  EXPECT_EQ(*int_tree::preorder_iterator(t.children_end(at(t, 3))), 6);
  // Nothing follows the root's subtree, so this gives end(); after 2's empty child range the next
  // node is 3.
  EXPECT_TRUE(int_tree::preorder_iterator(t.children_end(root)) == t.end());
  EXPECT_EQ(*int_tree::preorder_iterator(t.children_end(at(t, 2))), 3);
}

TEST(tree_container, erase_returns_what_followed) {
  int_tree t = sample();
  // erase removes the node with its subtree and returns the pre-order successor; erasing the root
  // empties the tree and returns end().
  EXPECT_EQ(*t.erase(at(t, 2)), 3);
  EXPECT_EQ(shape(t), "1(3(4 5) 6)");
  EXPECT_EQ(*t.erase(at(t, 5)), 6);
  EXPECT_EQ(shape(t), "1(3(4) 6)");
  EXPECT_TRUE(t.erase(t.begin()) == t.end());
  EXPECT_TRUE(t.begin() == t.end());
}

TEST(tree_container, insert_places_before_and_at_end) {
  int_tree t = sample();
  // insert makes the value the preceding sibling of position; at end() it adds a top-level node
  // after the root, hence sibling index 1 for 7.
  t.insert(at(t, 2), 9);
  t.insert(at(t, 4), 8);
  EXPECT_EQ(shape(t), "1(9 2 3(8 4 5) 6)");
  t.insert(t.end(), 7);
  EXPECT_EQ(shape(t), "1(9 2 3(8 4 5) 6) 7");
  EXPECT_EQ(t.sibling_index(at(t, 7)), 1u);
  // clear_children keeps node 3 and drops only 4 and 5.
  t.clear_children(at(t, 3));
  EXPECT_EQ(shape(t), "1(9 2 3 6) 7");
  t.clear();
  EXPECT_EQ(t.size(), 0u);
}

TEST(tree_container, copies_are_deep_and_independent) {
  int_tree source = sample();
  int_tree copy = source;
  *at(copy, 4) = 40;
  copy.erase(at(copy, 2));
  EXPECT_EQ(shape(source), "1(2 3(4 5) 6)");
  EXPECT_EQ(shape(copy), "1(3(40 5) 6)");
  int_tree assigned;
  assigned = source;
  EXPECT_EQ(shape(assigned), shape(source));
  assigned = assigned;  // self-assignment leaves the tree as it was
  EXPECT_EQ(shape(assigned), "1(2 3(4 5) 6)");
  int_tree moved = std::move(copy);
  EXPECT_EQ(shape(moved), "1(3(40 5) 6)");
  // A moved-from tree is left empty.
  EXPECT_EQ(copy.size(), 0u);
}

// Payloads that own heap memory, so that the sanitizer build reports any payload the pooled
// storage fails to destroy.
std::string long_text(int n) { return "a payload long enough to live on the heap #" + std::to_string(n); }

std::vector<std::string> payloads(const tree<std::string>& t) {
  std::vector<std::string> all;
  for (auto it = t.begin(); it != t.end(); ++it) all.push_back(*it);
  return all;
}

TEST(tree_container, pooled_nodes_across_many_chunks) {
  using text_tree = tree<std::string>;
  text_tree t;
  auto root = t.set_root(long_text(0));
  std::vector<text_tree::node_type*> children;
  // Each root child carries one child, so 5000 rounds make 10001 nodes; the raw pointers reach
  // nodes later without a search.
  for (int i = 1; i <= 5000; ++i) {
    auto child = t.add_child(root, long_text(i));
    t.add_child(child, long_text(-i));
    children.push_back(child.node);
  }
  // Erase every other child with its subtree, then add new nodes, which take the freed places;
  // the nodes left keep their addresses and payloads.
  for (std::size_t i = 0; i < children.size(); i += 2) t.erase(text_tree::preorder_iterator(children[i]));
  // New children follow the survivors, so pre-order is the root, each surviving child then its
  // grandchild, then the 2500 new payloads.
  for (int i = 1; i <= 2500; ++i) t.add_child(root, long_text(10000 + i));
  std::vector<std::string> expected = {long_text(0)};
  for (int i = 2; i <= 5000; i += 2) {
    expected.push_back(long_text(i));
    expected.push_back(long_text(-i));
  }
  for (int i = 1; i <= 2500; ++i) expected.push_back(long_text(10000 + i));
  EXPECT_EQ(payloads(t), expected);
  // children[1] holds payload 2, which survived; its stored pointer still reads it after freed
  // places were reused.
  EXPECT_EQ(*text_tree::preorder_iterator(children[1]), long_text(2));

  // Copies and moves hold their own nodes; a subtree left detached dies with its tree.
  text_tree copy = t;
  // Detaching the root's first child (2 with its child -2) leaves the copy counting two nodes
  // fewer, as the size after the move-assignment shows.
  copy.unlink(copy.begin().node->first_child);
  text_tree moved = std::move(t);
  EXPECT_EQ(payloads(moved), expected);
  moved = std::move(copy);
  EXPECT_EQ(moved.size(), expected.size() - 2);
  moved.clear();
  EXPECT_EQ(moved.size(), 0u);
  // set_root is allowed again because clear() left the tree empty.
  moved.set_root(long_text(1));
  EXPECT_EQ(payloads(moved), std::vector<std::string>{long_text(1)});
}

#if HEARTWOOD_POOL_POISONS
// Under AddressSanitizer a pooled node stays visible to it: reading a node after its erasure,
// or after its tree is gone, is reported.
TEST(tree_container, sanitizer_reports_nodes_used_after_they_are_freed) {
  // The body runs in a separate process, so the sanitizer's report and abnormal exit are read from
  // its status and error output.
  const auto after_erase = testing::run_in_child([] {
    tree<std::string> t;
    auto root = t.set_root(long_text(0));
    auto child = t.add_child(root, long_text(1));
    t.erase(child);
    // Reads the erased node through the iterator that still points at it.
    std::printf("%zu\n", child->size());
  });
  EXPECT_NE(after_erase.status, 0);
  EXPECT_NE(after_erase.err.find("AddressSanitizer: use-after-poison"), std::string::npos) << after_erase.err;
  const auto after_tree = testing::run_in_child([] {
    tree<std::string>::node_type* kept;
    {
      tree<std::string> t;
      // Only the node pointer outlives the tree; reading it must be a heap-use-after-free.
      kept = t.set_root(long_text(0)).node;
    }
    std::printf("%zu\n", kept->data.size());
  });
  EXPECT_NE(after_tree.status, 0);
  EXPECT_NE(after_tree.err.find("AddressSanitizer: heap-use-after-free"), std::string::npos) << after_tree.err;
}
#endif

TEST(tree_container, replace_and_subtree_copies) {
  int_tree t = sample();
  const int_tree other = sample();
  // replace puts a copy of the source subtree where position stood; node 2 becomes a full copy of
  // other.
  t.replace(at(t, 2), other.begin());
  EXPECT_EQ(shape(t), "1(1(2 3(4 5) 6) 3(4 5) 6)");
  int_tree u = sample();
  // The replaced node's own subtree goes with it: 3(4 5) becomes a single 2.
  u.replace(at(u, 3), at(other, 2));
  EXPECT_EQ(shape(u), "1(2 2 6)");
  EXPECT_EQ(shape(other.subtree_copy(at(other, 3))), "3(4 5)");
  int_tree w = sample();
  // add_child_subtree appends a copy as the last child of 2 and returns the copy's root;
  // copy_subtree_before inserts it before 6.
  EXPECT_EQ(*w.add_child_subtree(at(w, 2), at(other, 3)), 3);
  EXPECT_EQ(shape(w), "1(2(3(4 5)) 3(4 5) 6)");
  EXPECT_EQ(*w.copy_subtree_before(at(w, 6), at(other, 3)), 3);
  EXPECT_EQ(shape(w), "1(2(3(4 5)) 3(4 5) 3(4 5) 6)");
  int_tree r = sample();
  const auto root = r.begin();
  const auto other_root = other.begin();
  // Children 2 and 3 of r's root, the range up to 6, give way to other's root children from 3 to
  // the end, 3(4 5) and 6, leaving r's own 6 after them.
  r.replace_range(r.nth_child(root, 0), r.nth_child(root, 2), other.nth_child(other_root, 1),
                  other.children_end(other_root));
  EXPECT_EQ(shape(r), "1(3(4 5) 6 6)");
}

struct assertion_case {
  const char* name;
  void (*violate)();
  const char* expression;
};

// Each function below breaks one precondition: a second root, erasing head, a child index past the
// last, adding or replacing at head, replacing from a null iterator, stepping an iterator whose
// node is null, stepping back a child iterator with no parent, and asking parent, sibling or depth
// of a null position.
void set_root_twice() {
  int_tree t = sample();
  t.set_root(2);
}
void erase_end() {
  int_tree t = sample();
  t.erase(t.end());
}
void nth_child_past_end() {
  int_tree t = sample();
  t.nth_child(t.begin(), 4);
}
void add_child_at_head() {
  int_tree t;
  t.add_child(t.end(), 1);
}
void replace_at_head() {
  int_tree t = sample();
  t.replace(t.end(), t.begin());
}
void replace_from_nothing() {
  int_tree t = sample();
  t.replace(t.begin(), int_tree::preorder_iterator());
}
void step_from_nothing() {
  int_tree::preorder_iterator it;
  ++it;
}
void step_back_from_nothing() {
  int_tree::preorder_iterator it;
  --it;
}
void child_back_without_parent() {
  int_tree::child_iterator it;
  --it;
}
void parent_of_nothing() {
  int_tree t;
  t.parent_of(int_tree::preorder_iterator());
}
void sibling_of_nothing() {
  int_tree t;
  t.next_sibling_of(int_tree::preorder_iterator());
}
void depth_of_nothing() {
  int_tree t;
  t.depth(int_tree::preorder_iterator());
}

TEST(tree_container, violated_preconditions_end_with_the_assertion_message) {
  const assertion_case cases[] = {
      {"set_root", set_root_twice, "begin()==end()"},
      {"erase", erase_end, "cur!=head"},
      {"nth_child", nth_child_past_end, "tmp!=0"},
      {"add_child", add_child_at_head, "position.node!=head"},
      {"replace", replace_at_head, "position.node!=head"},
      {"replace from", replace_from_nothing, "current_from!=0"},
      {"operator++", step_from_nothing, "node!=0"},
      {"operator--", step_back_from_nothing, "node!=0"},
      {"child operator--", child_back_without_parent, "parent_"},
      {"parent_of", parent_of_nothing, "position.node!=0"},
      {"next_sibling_of", sibling_of_nothing, "position.node!=0"},
      {"depth", depth_of_nothing, "pos!=0"},
  };
  for (const assertion_case& c : cases) {
    const auto result = testing::run_in_child(c.violate);
    // Every violation must end the child with status 3 and nothing on standard output.
    EXPECT_EQ(result.status, 3) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    // Brackets, "!", "=" and "." in the expression are escaped to match literally; any line number
    // is accepted, and lines end in CR LF.
    const std::regex expected(std::string("Assertion failed: ") + std::regex_replace(c.expression, std::regex(R"([()!=.\]\[])"), R"(\$&)") +
                              ", file engine/tree_class/tree\\.h, line [0-9]+\r\nabnormal program termination\r\n");
    EXPECT_TRUE(std::regex_match(result.err, expected)) << c.name << ": " << result.err;
  }
}

}  // namespace
}  // namespace heartwood
