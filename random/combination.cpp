// Expression nodes, the operators that build them, and MixedRandom. Means and variances are
// combined in ExtendedReal arithmetic in the grouping written; draws in double arithmetic.
#include "random/combination.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

// Both mixture node kinds route their Next through this; [[noreturn]] lets those Next bodies end
// without a return statement.
[[noreturn]] void throw_next_not_defined() {
  throw RBD_COMMON::Logic_error("Random: Next not defined");
}

// The nothrow new turns a failed allocation into a null pointer, which becomes the library's
// out-of-space error instead of std::bad_alloc.
std::unique_ptr<DiscreteGen> make_selector(int n, const double* probabilities) {
  std::unique_ptr<DiscreteGen> selector(new (std::nothrow) DiscreteGen(n, probabilities));
  if (!selector) ThrowOutOfSpace();
  return selector;
}

// Same rule as make_selector, for arrays: a null result from nothrow new[] throws out-of-space,
// and the unique_ptr frees the array on any later throw.
template <typename T>
std::unique_ptr<T[]> new_array(int count) {
  std::unique_ptr<T[]> array(new (std::nothrow) T[count]);
  if (!array) ThrowOutOfSpace();
  return array;
}

}  // namespace

// ---- Holder counts and the walk that frees --------------------------------------------------

void ExpressionNode::Attach(Random& part) {
  // A node has at most two parts, so Attach is called once for a single-operand node and twice
  // (Left, then Right) for a pair. For a product over node A and leaf L: parts_ = {A, L},
  // part_nodes_ = {A, nullptr}, arithmetic_parts_ = {A's arithmetic view, nullptr}, and only A's
  // holder count rises.
  parts_[part_count_] = &part;
  // Casting once here means the walks below can tell nodes from leaves without casting again.
  part_nodes_[part_count_] = dynamic_cast<ExpressionNode*>(&part);
  arithmetic_parts_[part_count_] = part_nodes_[part_count_] ? part_nodes_[part_count_]->AsArithmetic() : nullptr;
  ++part_count_;
  HoldGenerator(part);
}

// holders_ counts the places a node hangs in; a root made by MakeNode and never attached has 0. In
// s * s, s has 2 holders: the first LetGo leaves 1 and returns false, the second returns true.
bool ExpressionNode::LetGo() {
  if (holders_ > 1) {
    --holders_;
    return false;
  }
  // Reached with 0 or 1 holders; a free-standing root (0) and a node's last holder (1) both mean
  // the node may now be freed.
  holders_ = 0;
  return true;
}

// Leaves are never counted, so only nodes gain a holder here.
void HoldGenerator(Random& generator) {
  if (auto* node = dynamic_cast<ExpressionNode*>(&generator)) ++node->holders_;
}

// Nodes whose last holder has gone wait in a list linked through the nodes themselves, so that
// freeing allocates nothing and cannot fail.
void ExpressionNode::ReleaseTree() {
  // While other holders remain, releasing only drops one holder and frees nothing.
  if (!LetGo()) return;
  // The list of nodes to free starts as this node alone.
  next_released_ = nullptr;
  ExpressionNode* released = this;
  while (released != nullptr) {
    ExpressionNode* node = released;
    released = node->next_released_;
    // At most two parts, so at most two of them can become free here.
    ExpressionNode* freed[2];
    int count = 0;
    for (int i = 0; i < node->part_count_; ++i) {
      if (ExpressionNode* part = node->part_nodes_[i]) {
        // A part that other places still hold loses one holder and stays. For a root P = s * s: s
        // goes from 2 to 1, then from 1 to 0, so it is queued exactly once.
        if (part->LetGo()) freed[count++] = part;
      } else {
        node->parts_[i]->DeleteTree();  // a leaf, which stays its owner's
      }
    }
    // Left's nodes come off the list before Right's.
    while (count > 0) {
      ExpressionNode* part = freed[--count];
      part->next_released_ = released;
      released = part;
    }
    // The node is deleted only after its part pointers have been read, and its freed parts have
    // already been queued.
    delete node;
  }
}

// ---- Evaluating arithmetic expressions --------------------------------------------------------

namespace {

// A stack for the walks over an expression. Its first entries live in place, so that a walk
// over a shallow expression allocates nothing; beyond them it grows on the heap, and an
// allocation that yields nothing is the library's out-of-space.
template <typename Entry, int InPlace>
class WalkStack {
 public:
  // The stack starts in in_place_ with capacity InPlace; nothing is allocated until a push exceeds
  // it.
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;

  bool empty() const { return size_ == 0; }
  Entry& back() { return entries()[size_ - 1]; }
  void reserve(int capacity) {
    if (capacity > capacity_) Grow(capacity);
  }
  void push(const Entry& entry) {
    // Capacity doubles when full, e.g. 32, then 64, then 128.
    if (size_ == capacity_) Grow(2 * capacity_);
    entries()[size_++] = entry;
  }
  void pop() { --size_; }

 private:
  // Once Grow has run, every entry lives on the heap and in_place_ is no longer used.
  Entry* entries() { return beyond_ ? beyond_.get() : in_place_; }

  // The larger block replaces beyond_ only after the copy succeeds, so an out-of-space throw
  // leaves the stack as it was.
  void Grow(int capacity) {
    std::unique_ptr<Entry[]> larger(new (std::nothrow) Entry[capacity]);
    if (!larger) ThrowOutOfSpace();
    std::copy(entries(), entries() + size_, larger.get());
    beyond_ = std::move(larger);
    capacity_ = capacity;
  }

  Entry in_place_[InPlace];
  std::unique_ptr<Entry[]> beyond_;
  int size_ = 0;
  int capacity_ = InPlace;
};

}  // namespace

// Draws without recursion, one Frame per node on the path. For Sum(Scaling(X, 2), Y): push Sum;
// part 0 is a node, so push Scaling; it draws x from X and folds it to 2x; popping hands 2x to Sum
// (value 2x, k 1); Sum then draws y from leaf Y, folds to 2x + y, and returns when its frame pops.
double ArithmeticNode::EvaluateDraw() {
  struct Frame {
    ArithmeticNode* node;
    int k;         // draws of parts taken so far
    double value;  // the draws folded so far
  };
  WalkStack<Frame, 32> stack;
  stack.push({this, 0, DrawStart()});
  for (;;) {
    // `top` is fetched again on each pass because a push may grow the stack and move its entries.
    Frame& top = stack.back();
    if (top.k < top.node->DrawCount()) {
      // The one operand of a node is drawn again and again; the parts of a pair in order.
      const int part = top.node->part_count_ == 1 ? 0 : top.k;
      if (ArithmeticNode* child = top.node->arithmetic_parts_[part]) {
        // The stale `top` is never touched after this push, because the loop continues at once.
        stack.push({child, 0, child->DrawStart()});
        continue;
      }
      const double x = top.node->parts_[part]->Next();  // a leaf, through its own Next
      top.value = top.node->FoldDraw(top.value, x, top.k);
      ++top.k;
      continue;
    }
    const double result = top.value;
    stack.pop();
    if (stack.empty()) return result;
    // The parent is read only after the pop, and it receives the child's folded value as its k-th
    // draw.
    Frame& parent = stack.back();
    parent.value = parent.node->FoldDraw(parent.value, result, parent.k);
    ++parent.k;
  }
}

// Same walk as EvaluateDraw, but it gathers each part's mean and variance once. A repeat sum walks
// its single operand once, whatever Repeats is.
void ArithmeticNode::EvaluateMoments(ExtendedReal& mean, ExtendedReal& variance) {
  struct Frame {
    ArithmeticNode* node;
    int k;  // parts whose moments are known
    ExtendedReal means[2], variances[2];
  };
  WalkStack<Frame, 16> stack;
  stack.push({this, 0, {}, {}});
  for (;;) {
    Frame& top = stack.back();
    // Nodes whose moments ignore their parts (the reciprocal and the quotient) visit no children,
    // so their subtrees are never walked.
    const int parts = top.node->UsesPartMoments() ? top.node->part_count_ : 0;
    if (top.k < parts) {
      if (ArithmeticNode* child = top.node->arithmetic_parts_[top.k]) {
        stack.push({child, 0, {}, {}});
        continue;
      }
      Random& leaf = *top.node->parts_[top.k];
      top.means[top.k] = leaf.PopulationMean();
      top.variances[top.k] = leaf.PopulationVariance();
      ++top.k;
      continue;
    }
    // CombineMoments reads top's arrays, so the result is taken before the pop.
    ExtendedReal m, v;
    top.node->CombineMoments(top.means, top.variances, m, v);
    stack.pop();
    if (stack.empty()) {
      mean = m;
      variance = v;
      return;
    }
    Frame& parent = stack.back();
    parent.means[parent.k] = m;
    parent.variances[parent.k] = v;
    ++parent.k;
  }
}

// Runs the whole moment walk and keeps half of it; asking for mean and variance separately walks
// the tree twice.
ExtendedReal ArithmeticNode::EvaluateMean() {
  ExtendedReal mean, variance;
  EvaluateMoments(mean, variance);
  return mean;
}

ExtendedReal ArithmeticNode::EvaluateVariance() {
  ExtendedReal mean, variance;
  EvaluateMoments(mean, variance);
  return variance;
}

// ---- Nodes over one operand -----------------------------------------------------------------

RandomNegation::RandomNegation(Random& operand) : Operand(operand) { Attach(Operand); }
// Going through EvaluateDraw keeps long chains such as -(-(-X)) from recursing.
double RandomNegation::Next() { return EvaluateDraw(); }
// The folded value is ignored; DrawStart's 0.0 is simply replaced.
double RandomNegation::FoldDraw(double, double x, int) const { return -x; }

ExtendedReal RandomNegation::PopulationMean() { return EvaluateMean(); }

ExtendedReal RandomNegation::PopulationVariance() { return EvaluateVariance(); }

void RandomNegation::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                    ExtendedReal& variance) const {
  mean = -m[0];
  variance = v[0];
}

void RandomNegation::DeleteTree() { ReleaseTree(); }

RandomScaling::RandomScaling(Random& operand, double scalar) : Operand(operand), Scalar(scalar) {
  Attach(Operand);
}
double RandomScaling::Next() { return EvaluateDraw(); }
double RandomScaling::FoldDraw(double, double x, int) const { return x * Scalar; }

ExtendedReal RandomScaling::PopulationMean() { return EvaluateMean(); }

ExtendedReal RandomScaling::PopulationVariance() { return EvaluateVariance(); }

void RandomScaling::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                   ExtendedReal& variance) const {
  // Variance scales by the square of Scalar: Scalar 3 and variance 2 give variance 18.
  mean = m[0] * ExtendedReal(Scalar);
  variance = v[0] * ExtendedReal(Scalar * Scalar);
}

void RandomScaling::DeleteTree() { ReleaseTree(); }

// RandomOffset inherits Next and the moment methods from RandomScaling; the walks reach this
// FoldDraw through the virtual call. X - s is built as an offset by -s.
double RandomOffset::FoldDraw(double, double x, int) const { return x + Scalar; }

void RandomOffset::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                  ExtendedReal& variance) const {
  mean = m[0] + ExtendedReal(Scalar);
  variance = v[0];
}

// s = 10 and x = 3 give 7.
double RandomReflection::FoldDraw(double, double x, int) const { return Scalar - x; }

void RandomReflection::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                      ExtendedReal& variance) const {
  mean = (-m[0]) + ExtendedReal(Scalar);
  variance = v[0];
}

RandomReciprocal::RandomReciprocal(Random& operand, double scalar) : Operand(operand), Scalar(scalar) {
  Attach(Operand);
}
double RandomReciprocal::Next() { return EvaluateDraw(); }
double RandomReciprocal::FoldDraw(double, double x, int) const { return Scalar / x; }
// Reported as Absent without walking the operand.
ExtendedReal RandomReciprocal::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal RandomReciprocal::PopulationVariance() { return ExtendedReal::Absent; }

void RandomReciprocal::CombineMoments(const ExtendedReal*, const ExtendedReal*, ExtendedReal& mean,
                                      ExtendedReal& variance) const {
  mean = ExtendedReal::Absent;
  variance = ExtendedReal::Absent;
}

void RandomReciprocal::DeleteTree() { ReleaseTree(); }

RandomRepeatSum::RandomRepeatSum(Random& operand, int repeats) : Operand(operand), Repeats(repeats) {
  Attach(Operand);
}

// The sum starts at 0.0 and takes the draws in turn; no draw at all when Repeats <= 0.
double RandomRepeatSum::Next() { return EvaluateDraw(); }
// DrawStart is 0.0, so 3 repeats fold 0 + x0 + x1 + x2.
double RandomRepeatSum::FoldDraw(double value, double x, int) const { return value + x; }

ExtendedReal RandomRepeatSum::PopulationMean() { return EvaluateMean(); }

ExtendedReal RandomRepeatSum::PopulationVariance() { return EvaluateVariance(); }

void RandomRepeatSum::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                     ExtendedReal& variance) const {
  // The repeated draws are fresh, so means and variances add: 3 draws of mean 2 and variance 1
  // give mean 6 and variance 3.
  mean = m[0] * ExtendedReal(static_cast<double>(Repeats));
  variance = v[0] * ExtendedReal(static_cast<double>(Repeats));
}

void RandomRepeatSum::DeleteTree() { ReleaseTree(); }

// ---- Nodes over two operands ----------------------------------------------------------------

RandomPairProduct::RandomPairProduct(Random& left, Random& right) : Left(left), Right(right) {
  Attach(Left);
  Attach(Right);
}

// Draw 0 is Left's, draw 1 Right's.
double RandomPairProduct::Next() { return EvaluateDraw(); }
// At k == 0 the part's draw replaces the start value, so DrawStart does not matter for pairs.
double RandomPairProduct::FoldDraw(double value, double x, int k) const { return k == 0 ? x : value * x; }

ExtendedReal RandomPairProduct::PopulationMean() { return EvaluateMean(); }

ExtendedReal RandomPairProduct::PopulationVariance() { return EvaluateVariance(); }

void RandomPairProduct::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                       ExtendedReal& variance) const {
  mean = m[0] * m[1];
  // Product of two independent parts. Means (2, 3) and variances (1, 4) give 1*4 + 1*9 + 4*4 = 29;
  // the grouping fixes the order of ExtendedReal operations.
  variance = ((v[0] * v[1]) + (v[0] * Squared(m[1]))) + (Squared(m[0]) * v[1]);
}

void RandomPairProduct::DeleteTree() { ReleaseTree(); }

double RandomPairSum::FoldDraw(double value, double x, int k) const { return k == 0 ? x : value + x; }

void RandomPairSum::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                   ExtendedReal& variance) const {
  mean = m[0] + m[1];
  // Variances add for a sum of independent parts.
  variance = v[0] + v[1];
}

double RandomPairDifference::FoldDraw(double value, double x, int k) const { return k == 0 ? x : value - x; }

void RandomPairDifference::CombineMoments(const ExtendedReal* m, const ExtendedReal* v, ExtendedReal& mean,
                                          ExtendedReal& variance) const {
  mean = m[0] - m[1];
  // Variances add for a difference as well, since -Y has the same variance as Y.
  variance = v[0] + v[1];
}

double RandomPairQuotient::FoldDraw(double value, double x, int k) const { return k == 0 ? x : value / x; }

void RandomPairQuotient::CombineMoments(const ExtendedReal*, const ExtendedReal*, ExtendedReal& mean,
                                        ExtendedReal& variance) const {
  // Absent, as for the reciprocal; the parts' moments are never gathered.
  mean = ExtendedReal::Absent;
  variance = ExtendedReal::Absent;
}

// ---- Mixture expressions --------------------------------------------------------------------

RandomMixTerm::RandomMixTerm(Random& generator, double probability)
    : Generator(generator), Probability(probability) {
  Attach(Generator);
}

double RandomMixTerm::Next() { throw_next_not_defined(); }

void RandomMixTerm::DeleteTree() { ReleaseTree(); }

// Each call fills one slot and advances index, so after a whole expression index equals the count
// of terms filled.
void RandomMixTerm::FillTerms(int& index, double* probabilities, Random** generators) {
  probabilities[index] = Probability;
  generators[index] = &Generator;
  ++index;
  if (LetGo())
    delete this;  // the term's hold on its generator passes to the array
  else
    HoldGenerator(Generator);  // the term stays for its other holder; the array holds too
}

RandomMixList::RandomMixList(Random& left, Random& right) : Left(left), Right(right) {
  Attach(Left);
  Attach(Right);
}

double RandomMixList::Next() { throw_next_not_defined(); }

void RandomMixList::DeleteTree() { ReleaseTree(); }

// Iterative, so deep left- or right-leaning lists do not recurse. Parts that are not lists report
// through their own CountTerms.
int RandomMixList::CountTerms() {
  int count = 0;
  WalkStack<Random*, 32> pending;
  pending.push(&Right);
  pending.push(&Left);
  while (!pending.empty()) {
    Random* part = pending.back();
    pending.pop();
    if (auto* list = dynamic_cast<RandomMixList*>(part)) {
      pending.push(&list->Right);
      pending.push(&list->Left);
    } else {
      count += part->CountTerms();
    }
  }
  return count;
}

// Fills the terms from left to right. A list lets go of itself as it is passed; one that
// another holder keeps stays, with its parts, for that holder.
void RandomMixList::FillTerms(int& index, double* probabilities, Random** generators) {
  // The walk never holds more than one entry per term and one more, so the room for it is
  // taken before anything is consumed.
  WalkStack<Random*, 32> pending;
  // For (a + b) + c: the count is 3, so 4 slots are reserved. The stack peaks at 3 entries (c, b,
  // a) after the inner list is opened, so Grow never runs once consumption has begun.
  pending.reserve(CountTerms() + 1);
  pending.push(this);
  while (!pending.empty()) {
    Random* part = pending.back();
    pending.pop();
    auto* list = dynamic_cast<RandomMixList*>(part);
    if (list == nullptr) {
      part->FillTerms(index, probabilities, generators);  // a term stores itself
      continue;
    }
    // The walk below lets each part go once through its own LetGo or FillTerms. A list that
    // survives for another holder must keep its own holds, so it gains one on each part first.
    const bool last = list->LetGo();
    if (!last) {
      HoldGenerator(list->Left);
      HoldGenerator(list->Right);
    }
    pending.push(&list->Right);
    pending.push(&list->Left);
    // Left and Right were pushed by address before the delete, and parts are not destroyed with
    // the list.
    if (last) delete list;
  }
}

// ---- Operators ------------------------------------------------------------------------------

RandomRepeatSum& Random::operator()(int repeats) { return MakeNode<RandomRepeatSum>(*this, repeats); }
// The overload is chosen by argument type: X(2) builds a repeat sum and X(2.0) a mixture term.
RandomMixTerm& Random::operator()(double probability) { return MakeNode<RandomMixTerm>(*this, probability); }

RandomNegation& operator-(Random& x) { return MakeNode<RandomNegation>(x); }
RandomOffset& operator+(Random& x, double s) { return MakeNode<RandomOffset>(x, s); }
RandomOffset& operator+(double s, Random& x) { return MakeNode<RandomOffset>(x, s); }
RandomOffset& operator-(Random& x, double s) { return MakeNode<RandomOffset>(x, -s); }
RandomReflection& operator-(double s, Random& x) { return MakeNode<RandomReflection>(x, s); }
RandomScaling& operator*(Random& x, double s) { return MakeNode<RandomScaling>(x, s); }
RandomScaling& operator*(double s, Random& x) { return MakeNode<RandomScaling>(x, s); }
// Division by s becomes scaling by 1/s; s = 4 scales by 0.25.
RandomScaling& operator/(Random& x, double s) { return MakeNode<RandomScaling>(x, 1.0 / s); }
RandomReciprocal& operator/(double s, Random& x) { return MakeNode<RandomReciprocal>(x, s); }
RandomPairSum& operator+(Random& x, Random& y) { return MakeNode<RandomPairSum>(x, y); }
RandomPairDifference& operator-(Random& x, Random& y) { return MakeNode<RandomPairDifference>(x, y); }
RandomPairProduct& operator*(Random& x, Random& y) { return MakeNode<RandomPairProduct>(x, y); }
RandomPairQuotient& operator/(Random& x, Random& y) { return MakeNode<RandomPairQuotient>(x, y); }
// Each + allocates one list node, so a + b + c builds ((a + b) + c), a list whose Left is a list.
RandomMixList& operator+(RandomMixTerm& a, RandomMixTerm& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixTerm& a, RandomMixList& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixList& a, RandomMixTerm& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixList& a, RandomMixList& b) { return MakeNode<RandomMixList>(a, b); }

// ---- MixedRandom ----------------------------------------------------------------------------

MixedRandom::MixedRandom(int n, const double* probabilities, Random** generators) {
  // An empty mixture is rejected before anything is allocated or held.
  if (n < 1) throw RBD_COMMON::Logic_error("Random: illegal parameters");
  // The generators are copied before BuildMixture, and holders are counted only after it succeeds.
  // A throw here leaves every holder count unchanged, and the unique_ptr frees the array.
  Components = new_array<Random*>(n);
  for (int i = 0; i < n; ++i) Components[i] = generators[i];
  ComponentCount = n;
  BuildMixture(probabilities);
  // Only a mixture that exists holds its components.
  for (int i = 0; i < n; ++i) HoldGenerator(*Components[i]);
}

MixedRandom::MixedRandom(Random& expression) {
  // Both arrays are allocated before FillTerms, so an out-of-space failure consumes none of the
  // expression.
  const int n = expression.CountTerms();
  std::unique_ptr<double[]> weights = new_array<double>(n);
  Components = new_array<Random*>(n);
  int index = 0;
  // Consumes the expression's own nodes, left to right; throws, consuming nothing, when the
  // expression is not a mixture.
  expression.FillTerms(index, weights.get(), Components.get());
  // Set only after filling, so the count matches the slots FillTerms has stored.
  ComponentCount = n;
  try {
    BuildMixture(weights.get());
  } catch (...) {
    // The components' nodes are reachable only from here now.
    for (int i = 0; i < n; ++i) Components[i]->DeleteTree();
    // A throwing constructor runs no destructor, so the cleanup above is the only release of the
    // components.
    throw;
  }
}

MixedRandom::~MixedRandom() {
  // Each component loses the mixture's hold; a node component is freed only when it has no other
  // holder.
  for (int i = 0; i < ComponentCount; ++i) Components[i]->DeleteTree();
}

// mean = sum of p_i * m_i; variance = sum of p_i * (v_i + (m_i - mean)^2). With p = (0.5, 0.5),
// means (0, 2) and variances (1, 1): mean 1 and variance 0.5*2 + 0.5*2 = 2. The full mean is
// needed first, hence two loops.
void MixedRandom::BuildMixture(const double* probabilities) {
  // The selector is built first; if it throws, no moments are computed.
  Selector = make_selector(ComponentCount, probabilities);
  MixtureMean = 0.0;
  MixtureVariance = 0.0;
  for (int i = 0; i < ComponentCount; ++i)
    MixtureMean = MixtureMean + (Components[i]->PopulationMean() * ExtendedReal(probabilities[i]));
  for (int i = 0; i < ComponentCount; ++i)
    MixtureVariance = MixtureVariance + ((Components[i]->PopulationVariance() +
                                          Squared(Components[i]->PopulationMean() - MixtureMean)) *
                                         ExtendedReal(probabilities[i]));
}

double MixedRandom::Next() {
  // The selector's draw is truncated to an int and used as the component index.
  const int k = static_cast<int>(Selector->Next());
  return Components[k]->Next();
}

const char* MixedRandom::ClassName() { return "MixedRandom"; }
// The mean and variance were fixed in BuildMixture; these return the stored values.
ExtendedReal MixedRandom::PopulationMean() { return MixtureMean; }
ExtendedReal MixedRandom::PopulationVariance() { return MixtureVariance; }

}  // namespace heartwood
