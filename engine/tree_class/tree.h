// tree<T>: a generic ordered, rooted n-ary tree of payloads with a pre-order iterator and an
// iterator over the children of one node.
//
// Invariants:
// - Every tree owns a sentinel `head`, allocated by every constructor and freed by the
//   destructor; its payload is never built, read or destroyed, and its parent, first_child and
//   last_child stay null.
// - The children of a node form a doubly linked list from first_child to last_child through
//   next_sibling and prev_sibling, each child's parent pointing at the node; a first child's
//   prev_sibling and a last child's next_sibling are null.
// - The top-level nodes (parent null) form a ring with head: head->next_sibling is the first,
//   head->prev_sibling the last, the first's prev_sibling and the last's next_sibling are head.
//   In an empty tree both of head's sibling links point at head itself.
// - Each node and payload is owned by exactly one tree; every copy is deep. Nodes are never
//   moved in memory, so iterators stay valid across insertions and erasures elsewhere.
// - Every node except head is cut from the tree's own node_pool; the link surgery below moves
//   nodes within one tree only, never into another tree. Destroying a tree destroys the
//   payload of every node its pool holds and frees the pool's chunks at once.
//
// Every walk here uses links or an explicit cursor, never recursion, so trees of any depth can
// be copied, walked and destroyed. Violated preconditions end the process through
// HEARTWOOD_ASSERT with the expression texts callers and tests rely on.
#pragma once

#include "engine/platform/assertion.h"
#include "engine/tree_class/node_pool.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace heartwood {

template <class T>
struct tree_node {
  tree_node* parent = nullptr;
  tree_node* first_child = nullptr;
  tree_node* last_child = nullptr;
  tree_node* prev_sibling = nullptr;
  tree_node* next_sibling = nullptr;
  // Built in place for real nodes, never for a tree's head.
  union {
    T data;
  };

  tree_node() {}
  ~tree_node() {}
  tree_node(const tree_node&) = delete;
  tree_node& operator=(const tree_node&) = delete;
};

template <class T>
class tree {
 public:
  using node_type = tree_node<T>;
  class preorder_iterator;
  class child_iterator;

  // The abstract base of both iterators. It has no virtual destructor: iterators are values.
  class tree_iterator {
   public:
    tree_iterator() = default;
    explicit tree_iterator(node_type* at) : node(at) {}

    virtual tree_iterator& operator++() = 0;
    virtual tree_iterator& operator--() = 0;
    virtual tree_iterator& operator+=(unsigned count) = 0;
    virtual tree_iterator& operator-=(unsigned count) = 0;

    T& operator*() const { return node->data; }
    T* operator->() const { return &node->data; }
    void skip_below() { skip_subtree = true; }

    node_type* node = nullptr;
    bool skip_subtree = false;

   protected:
    ~tree_iterator() = default;
    tree_iterator(const tree_iterator&) = default;
    tree_iterator& operator=(const tree_iterator&) = default;
  };

  class preorder_iterator final : public tree_iterator {
   public:
    using tree_iterator::node;
    using tree_iterator::skip_subtree;
    preorder_iterator() = default;
    explicit preorder_iterator(node_type* at) : tree_iterator(at) {}
    // At a child iterator's node; at a child range's end, on the node that follows the whole
    // subtree of the range's parent in pre-order.
    preorder_iterator(const child_iterator& other) : tree_iterator(other.node) {
      skip_subtree = other.skip_subtree;
      if (node == nullptr && other.parent_ != nullptr) {
        node = other.parent_->last_child != nullptr ? other.parent_->last_child : other.parent_;
        skip_subtree = true;
        ++*this;
      }
    }

    preorder_iterator& operator++() override {
      HEARTWOOD_ASSERT(node!=0);
      if (!skip_subtree && node->first_child != nullptr) {
        node = node->first_child;
        return *this;
      }
      skip_subtree = false;
      while (node->next_sibling == nullptr) {
        node = node->parent;
        if (node == nullptr) return *this;
      }
      node = node->next_sibling;
      return *this;
    }

    preorder_iterator& operator--() override {
      HEARTWOOD_ASSERT(node!=0);
      if (node->prev_sibling != nullptr) {
        node = node->prev_sibling;
        while (node->last_child != nullptr) node = node->last_child;
      } else {
        node = node->parent;
      }
      return *this;
    }

    preorder_iterator& operator+=(unsigned count) override {
      while (count-- > 0) static_cast<tree_iterator&>(*this).operator++();
      return *this;
    }
    preorder_iterator& operator-=(unsigned count) override {
      while (count-- > 0) static_cast<tree_iterator&>(*this).operator--();
      return *this;
    }

    bool operator==(const preorder_iterator& other) const { return node == other.node; }
    bool operator!=(const preorder_iterator& other) const { return node != other.node; }
  };

  class child_iterator final : public tree_iterator {
   public:
    using tree_iterator::node;
    child_iterator() = default;
    explicit child_iterator(node_type* at) : tree_iterator(at), parent_(at != nullptr ? at->parent : nullptr) {}
    explicit child_iterator(const tree_iterator& other) : child_iterator(other.node) {}
    child_iterator(const child_iterator&) = default;
    child_iterator& operator=(const child_iterator&) = default;

    child_iterator& operator++() override {
      if (node != nullptr) node = node->next_sibling;
      return *this;
    }
    child_iterator& operator--() override {
      if (node != nullptr) {
        node = node->prev_sibling;
      } else {
        HEARTWOOD_ASSERT(parent_);
        node = parent_->last_child;
      }
      return *this;
    }
    child_iterator& operator+=(unsigned count) override {
      while (count-- > 0) static_cast<tree_iterator&>(*this).operator++();
      return *this;
    }
    child_iterator& operator-=(unsigned count) override {
      while (count-- > 0) static_cast<tree_iterator&>(*this).operator--();
      return *this;
    }

    bool operator==(const child_iterator& other) const { return node == other.node; }
    bool operator!=(const child_iterator& other) const { return node != other.node; }

    node_type* parent_ = nullptr;
  };

  tree() : head(new node_type) { head->prev_sibling = head->next_sibling = head; }

  tree(const tree& other) : tree() { copy_from(other); }
  tree(tree&& other) noexcept : tree() { swap(other); }

  tree& operator=(const tree& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  tree& operator=(tree&& other) noexcept {
    if (this != &other) {
      swap(other);
      other.destroy_all();
    }
    return *this;
  }

  ~tree() {
    destroy_all();
    delete head;
  }

  void swap(tree& other) noexcept {
    std::swap(head, other.head);
    pool_.swap(other.pool_);
  }

  void clear() {
    while (head->next_sibling != head) free_subtree(unlink(head->next_sibling));
    if (pool_.live() == 0) pool_.release();
  }

  preorder_iterator begin() const { return preorder_iterator(head->next_sibling); }
  preorder_iterator end() const { return preorder_iterator(head); }
  bool empty() const { return head->next_sibling == head; }

  // Nodes this tree's storage holds, linked or detached; in constant time. A hint for sizing
  // what is built from the tree, not a count of its nodes (size() is that).
  std::size_t stored_nodes() const { return pool_.live(); }

  // Calls visit(node) for every node this tree's storage holds, linked or detached, in the
  // order of the storage rather than of the tree: a sweep through memory for questions about
  // every node whose answer does not depend on the order.
  template <class Visit>
  void for_each_stored_node(Visit visit) const {
    pool_.for_each_live([&](void* storage) { visit(static_cast<node_type*>(storage)); });
  }

  std::size_t size() const {
    std::size_t count = 0;
    for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at)) ++count;
    return count;
  }

  preorder_iterator set_root(const T& payload) {
    HEARTWOOD_ASSERT(begin()==end());
    return insert(begin(), payload);
  }

  // A new node just before `position` among its siblings; at end() the last top-level node.
  preorder_iterator insert(const tree_iterator& position, const T& payload) {
    node_type* created = make_node(payload);
    link_before(position.node, created);
    return preorder_iterator(created);
  }
  preorder_iterator insert(const tree_iterator& position, T&& payload) {
    node_type* created = make_node(std::move(payload));
    link_before(position.node, created);
    return preorder_iterator(created);
  }

  preorder_iterator add_child(const tree_iterator& position, const T& payload) {
    HEARTWOOD_ASSERT(position.node!=head);
    node_type* created = make_node(payload);
    link_last_child(position.node, created);
    return preorder_iterator(created);
  }
  preorder_iterator add_child(const tree_iterator& position, T&& payload) {
    HEARTWOOD_ASSERT(position.node!=head);
    node_type* created = make_node(std::move(payload));
    link_last_child(position.node, created);
    return preorder_iterator(created);
  }

  // Frees the node with its subtree; returns the node that followed the subtree in pre-order.
  preorder_iterator erase(const tree_iterator& position) {
    node_type* cur = position.node;
    HEARTWOOD_ASSERT(cur!=head);
    node_type* following = next_after_subtree(cur);
    free_subtree(unlink(cur));
    return preorder_iterator(following);
  }

  void clear_children(const tree_iterator& position) { free_children(position.node); }

  preorder_iterator replace(const tree_iterator& position, const tree_iterator& from) {
    HEARTWOOD_ASSERT(position.node!=head);
    node_type* current_from = from.node;
    HEARTWOOD_ASSERT(current_from!=0);
    node_type* const source = current_from;
    node_type* const stop = source->next_sibling;
    free_children(position.node);

    node_type* old_node = position.node;
    node_type* created = make_node(source->data);
    created->parent = old_node->parent;
    created->prev_sibling = old_node->prev_sibling;
    created->next_sibling = old_node->next_sibling;
    if (created->prev_sibling != nullptr)
      created->prev_sibling->next_sibling = created;
    else
      created->parent->first_child = created;
    if (created->next_sibling != nullptr)
      created->next_sibling->prev_sibling = created;
    else
      created->parent->last_child = created;
    destroy_node(old_node);

    node_type* target = created;
    while (current_from != stop) {
      HEARTWOOD_ASSERT(current_from!=0);
      if (current_from->first_child != nullptr) {
        current_from = current_from->first_child;
        node_type* child = make_node(current_from->data);
        link_last_child(target, child);
        target = child;
      } else {
        while (current_from->next_sibling == nullptr && current_from != source) {
          current_from = current_from->parent;
          target = target->parent;
          HEARTWOOD_ASSERT(current_from!=0);
        }
        current_from = current_from->next_sibling;
        if (current_from != stop) {
          node_type* sibling = make_node(current_from->data);
          link_last_child(target->parent, sibling);
          target = sibling;
        }
      }
    }
    return preorder_iterator(created);
  }

  preorder_iterator add_child_subtree(const tree_iterator& position, const tree_iterator& other) {
    HEARTWOOD_ASSERT(position.node!=head);
    preorder_iterator placeholder = add_child(position, T());
    child_iterator first(placeholder.node);
    child_iterator last = next_sibling_of(placeholder);
    child_iterator new_first(other.node);
    child_iterator new_last = next_sibling_of(other);
    return preorder_iterator(replace_range(first, last, new_first, new_last).node);
  }

  preorder_iterator copy_subtree_before(const tree_iterator& position, const tree_iterator& subtree) {
    preorder_iterator placeholder = insert(position, T());
    return replace(placeholder, subtree);
  }

  child_iterator replace_range(const child_iterator& first, const child_iterator& last,
                               const child_iterator& new_first, const child_iterator& new_last) {
    node_type* old_last = last_of_range(first, last);
    node_type* new_last_node = last_of_range(new_first, new_last);
    node_type* first_copy = nullptr;
    for (node_type* from = new_first.node;; from = from->next_sibling) {
      preorder_iterator copy = copy_subtree_before(preorder_iterator(first.node), preorder_iterator(from));
      if (first_copy == nullptr) first_copy = copy.node;
      if (from == new_last_node) break;
    }
    for (node_type* old = first.node;;) {
      node_type* following = old->next_sibling;
      const bool was_last = old == old_last;
      erase(preorder_iterator(old));
      if (was_last) break;
      old = following;
    }
    return child_iterator(first_copy);
  }

  // A new tree whose root is a copy of the node with all its descendants.
  tree subtree_copy(const tree_iterator& position) const {
    tree copy;
    copy.set_root(T());
    copy.replace(copy.begin(), position);
    return copy;
  }

  preorder_iterator parent_of(const tree_iterator& position) const {
    HEARTWOOD_ASSERT(position.node!=0);
    return preorder_iterator(position.node->parent);
  }

  child_iterator children_begin(const tree_iterator& position) const {
    if (position.node->first_child == nullptr) return children_end(position);
    return child_iterator(position.node->first_child);
  }

  child_iterator children_end(const tree_iterator& position) const {
    child_iterator end_position;
    end_position.parent_ = position.node;
    return end_position;
  }

  child_iterator next_sibling_of(const tree_iterator& position) const {
    HEARTWOOD_ASSERT(position.node!=0);
    if (position.node->next_sibling == nullptr) {
      child_iterator end_position;
      end_position.parent_ = position.node->parent;
      return end_position;
    }
    return child_iterator(position.node->next_sibling);
  }

  unsigned child_count(const tree_iterator& position) const {
    unsigned count = 0;
    for (node_type* child = position.node->first_child; child != nullptr; child = child->next_sibling) ++count;
    return count;
  }

  child_iterator nth_child(const tree_iterator& position, unsigned n) const {
    node_type* tmp = position.node->first_child;
    while (n-- > 0) {
      HEARTWOOD_ASSERT(tmp!=0);
      tmp = tmp->next_sibling;
    }
    return child_iterator(tmp);
  }

  int depth(const tree_iterator& position) const {
    node_type* pos = position.node;
    HEARTWOOD_ASSERT(pos!=0);
    int ancestors = 0;
    while (pos->parent != nullptr) {
      pos = pos->parent;
      ++ancestors;
    }
    return ancestors;
  }

  unsigned sibling_index(const tree_iterator& position) const {
    unsigned before = 0;
    for (node_type* at = position.node->prev_sibling; at != nullptr && at != head; at = at->prev_sibling) ++before;
    return before;
  }

  // Link surgery for the tree algorithms that move subtrees in place instead of copying them.
  // A detached subtree belongs to no tree until it is linked again or freed.

  // Detaches the node with its subtree from its siblings and parent (or from the top ring).
  node_type* unlink(node_type* node) {
    if (node->prev_sibling != nullptr)
      node->prev_sibling->next_sibling = node->next_sibling;
    else
      node->parent->first_child = node->next_sibling;
    if (node->next_sibling != nullptr)
      node->next_sibling->prev_sibling = node->prev_sibling;
    else
      node->parent->last_child = node->prev_sibling;
    node->parent = node->prev_sibling = node->next_sibling = nullptr;
    return node;
  }

  // Links a detached node as the last child of `parent`.
  static void link_last_child(node_type* parent, node_type* node) {
    node->parent = parent;
    node->next_sibling = nullptr;
    node->prev_sibling = parent->last_child;
    if (parent->last_child != nullptr)
      parent->last_child->next_sibling = node;
    else
      parent->first_child = node;
    parent->last_child = node;
  }

  // Links a detached node just before `position` (head: as the last top-level node).
  static void link_before(node_type* position, node_type* node) {
    node->parent = position->parent;
    node->next_sibling = position;
    node->prev_sibling = position->prev_sibling;
    position->prev_sibling = node;
    if (node->prev_sibling != nullptr)
      node->prev_sibling->next_sibling = node;
    else
      node->parent->first_child = node;
  }

  // Frees a detached node of this tree and its whole subtree, children before their parent.
  void free_subtree(node_type* top) {
    free_children(top);
    destroy_node(top);
  }

  // A new detached node of this tree holding a copy of (or, for an rvalue, the moved) payload.
  template <class Payload>
  node_type* make_node(Payload&& payload) {
    void* storage = pool_.allocate();
    node_type* created = ::new (storage) node_type;
    try {
      ::new (&created->data) T(std::forward<Payload>(payload));
    } catch (...) {
      created->~node_type();
      pool_.deallocate(storage);
      throw;
    }
    return created;
  }

  node_type* head_node() const { return head; }
  node_type* first_in_preorder() const { return head->next_sibling; }

  // The pre-order successor of a node in this tree (head after the last node).
  static node_type* next_in_preorder(node_type* node) {
    if (node->first_child != nullptr) return node->first_child;
    return next_after_subtree(node);
  }

  // The node that follows the node's whole subtree in pre-order.
  static node_type* next_after_subtree(node_type* node) {
    while (node->next_sibling == nullptr) {
      node = node->parent;
      if (node == nullptr) return nullptr;
    }
    return node->next_sibling;
  }

 protected:
  node_type* head;

 private:
  node_pool<node_type> pool_;

 private:
  void destroy_node(node_type* node) {
    node->data.~T();
    node->~node_type();
    pool_.deallocate(node);
  }

  // Destroys every payload the pool holds, linked or detached, in memory order, frees the
  // pool's chunks and leaves the tree empty.
  void destroy_all() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>)
      pool_.for_each_live([](void* storage) { static_cast<node_type*>(storage)->data.~T(); });
    pool_.release();
    head->prev_sibling = head->next_sibling = head;
  }

  // Frees every descendant of `top` without recursion; `top` stays, childless.
  void free_children(node_type* top) {
    node_type* cur = top->first_child;
    while (cur != nullptr) {
      if (cur->first_child != nullptr) {
        cur = cur->first_child;
        continue;
      }
      node_type* next;
      if (cur->next_sibling != nullptr) {
        next = cur->next_sibling;
      } else {
        next = cur->parent;
        next->first_child = next->last_child = nullptr;
        if (next == top) next = nullptr;
      }
      destroy_node(cur);
      cur = next;
    }
    top->first_child = top->last_child = nullptr;
  }

  static node_type* last_of_range(const child_iterator& first, const child_iterator& last) {
    node_type* last_node = first.node;
    child_iterator probe = first;
    ++probe;
    while (probe != last) {
      last_node = last_node->next_sibling;
      ++probe;
    }
    return last_node;
  }

  // Deep copy of every top-level subtree of `other`, in order, after emptying this tree.
  void copy_from(const tree& other) {
    clear();
    for (node_type* source = other.head->next_sibling; source != other.head; source = source->next_sibling) {
      node_type* copy = make_node(source->data);
      link_before(head, copy);
      copy_descendants(source, copy);
    }
  }

  // Copies the descendants of `source` below the childless `target`, in the same shape.
  void copy_descendants(node_type* source, node_type* target) {
    node_type* from = source->first_child;
    node_type* to_parent = target;
    while (from != nullptr) {
      node_type* copy = make_node(from->data);
      link_last_child(to_parent, copy);
      if (from->first_child != nullptr) {
        from = from->first_child;
        to_parent = copy;
        continue;
      }
      while (from != source && from->next_sibling == nullptr) {
        from = from->parent;
        to_parent = to_parent->parent;
      }
      if (from == source) break;
      from = from->next_sibling;
    }
  }
};

}  // namespace heartwood
