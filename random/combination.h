// Generators combined by arithmetic: an expression such as 2 * X + Y over generator objects
// builds a tree of heap-allocated nodes whose Next evaluates the expression on fresh draws of
// the leaves and whose mean and variance follow from the operands'. A second kind of
// expression, X(p) + Y(q) + ..., describes a mixture that MixedRandom turns into a generator.
//
// Ownership: leaves belong to the caller; the nodes belong to whoever holds the root and are
// freed by DeleteTree on it (or, for a mixture expression, by the MixedRandom built from it).
// A node may hang in several places (as in s * s); each place counts as one holder and the
// node is freed when the last of them lets it go, so nothing is freed twice.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "random/discrete.h"
#include "random/random.h"

namespace heartwood {

// Allocates a node; an allocation that yields nothing is the library's out-of-space.
template <typename Node, typename... Arguments>
Node& MakeNode(Arguments&&... arguments);

class ArithmeticNode;

// What every node class shares: the count of places holding it and the generators it hangs on.
// The walks over an expression (freeing it, counting and consuming a mixture's terms, drawing,
// and the means and variances) run on explicit stacks, so an expression of any depth is safe.
class ExpressionNode {
 protected:
  ExpressionNode() = default;
  virtual ~ExpressionNode() = default;
  // Records one more generator this node hangs on (Left before Right) and holds it.
  void Attach(Random& part);
  // Called by one holder letting go: true when no other holder remains, so the node may be
  // freed; otherwise one holder fewer is counted.
  bool LetGo();
  // DeleteTree of a node: lets go of it and frees every node whose last holder has gone, each
  // node's parts in order; leaf generators are told through their own DeleteTree.
  void ReleaseTree();

  int part_count_ = 0;
  Random* parts_[2] = {nullptr, nullptr};
  ExpressionNode* part_nodes_[2] = {nullptr, nullptr};        // the parts that are nodes
  ArithmeticNode* arithmetic_parts_[2] = {nullptr, nullptr};  // the parts that are arithmetic nodes

 private:
  virtual ArithmeticNode* AsArithmetic() { return nullptr; }

  int holders_ = 0;
  ExpressionNode* next_released_ = nullptr;  // the next node to free during ReleaseTree
  friend void HoldGenerator(Random& generator);
};

// Counts one more place holding `generator` when it is a node; leaves are not counted.
void HoldGenerator(Random& generator);

// A node of an arithmetic expression. A draw takes DrawCount draws of its parts (Left before
// Right, or the one operand again and again) and folds them into one value; the mean and
// variance follow from the parts' means and variances.
class ArithmeticNode : public ExpressionNode {
 protected:
  // The whole expression below this node, evaluated on fresh draws of its leaves.
  double EvaluateDraw();
  // The mean and variance of the expression below this node.
  void EvaluateMoments(ExtendedReal& mean, ExtendedReal& variance);
  // Each of the two alone, for the generators' PopulationMean and PopulationVariance.
  ExtendedReal EvaluateMean();
  ExtendedReal EvaluateVariance();

  virtual int DrawCount() const { return part_count_; }
  virtual double DrawStart() const { return 0.0; }
  // `value` folded with x, the k-th draw of a part.
  virtual double FoldDraw(double value, double x, int k) const = 0;
  // Whether the mean and variance depend on the parts' at all.
  virtual bool UsesPartMoments() const { return true; }
  virtual void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                              ExtendedReal& variance) const = 0;

 private:
  ArithmeticNode* AsArithmetic() override { return this; }
};

// -X
class RandomNegation : public Random, public ArithmeticNode {
 public:
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
  void DeleteTree() override;

 protected:
  explicit RandomNegation(Random& operand);
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  Random& Operand;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X * s
class RandomScaling : public Random, public ArithmeticNode {
 public:
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
  void DeleteTree() override;

 protected:
  RandomScaling(Random& operand, double scalar);
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  Random& Operand;
  double Scalar;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X + s
class RandomOffset : public RandomScaling {
 protected:
  RandomOffset(Random& operand, double scalar) : RandomScaling(operand, scalar) {}
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// s - X
class RandomReflection : public RandomScaling {
 protected:
  RandomReflection(Random& operand, double scalar) : RandomScaling(operand, scalar) {}
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// s / X
class RandomReciprocal : public Random, public ArithmeticNode {
 public:
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
  void DeleteTree() override;

 protected:
  RandomReciprocal(Random& operand, double scalar);
  double FoldDraw(double value, double x, int k) const override;
  bool UsesPartMoments() const override { return false; }
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  Random& Operand;
  double Scalar;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X(n): the sum of n draws of X.
class RandomRepeatSum : public Random, public ArithmeticNode {
 public:
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
  void DeleteTree() override;

 protected:
  RandomRepeatSum(Random& operand, int repeats);
  int DrawCount() const override { return Repeats > 0 ? Repeats : 0; }
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  Random& Operand;
  int Repeats;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X * Y; the base of the other pair nodes. Left is drawn before Right.
class RandomPairProduct : public Random, public ArithmeticNode {
 public:
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
  void DeleteTree() override;

 protected:
  RandomPairProduct(Random& left, Random& right);
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  Random& Left;
  Random& Right;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X + Y
class RandomPairSum : public RandomPairProduct {
 protected:
  using RandomPairProduct::RandomPairProduct;
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X - Y
class RandomPairDifference : public RandomPairProduct {
 protected:
  using RandomPairProduct::RandomPairProduct;
  double FoldDraw(double value, double x, int k) const override;
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X / Y
class RandomPairQuotient : public RandomPairProduct {
 protected:
  using RandomPairProduct::RandomPairProduct;
  double FoldDraw(double value, double x, int k) const override;
  bool UsesPartMoments() const override { return false; }
  void CombineMoments(const ExtendedReal* means, const ExtendedReal* variances, ExtendedReal& mean,
                      ExtendedReal& variance) const override;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// X(p): a component of a mixture expression with weight p. It cannot be drawn from.
class RandomMixTerm : public Random, public ExpressionNode {
 public:
  double Next() override;
  void DeleteTree() override;
  void FillTerms(int& index, double* probabilities, Random** generators) override;

 protected:
  RandomMixTerm(Random& generator, double probability);
  Random& Generator;
  double Probability;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

// A + B over mixture terms and lists. It cannot be drawn from.
class RandomMixList : public Random, public ExpressionNode {
 public:
  double Next() override;
  void DeleteTree() override;
  int CountTerms() override;
  void FillTerms(int& index, double* probabilities, Random** generators) override;

 protected:
  RandomMixList(Random& left, Random& right);
  Random& Left;
  Random& Right;
  template <typename Node, typename... Arguments> friend Node& MakeNode(Arguments&&...);
};

template <typename Node, typename... Arguments>
Node& MakeNode(Arguments&&... arguments) {
  Node* node = new (std::nothrow) Node(std::forward<Arguments>(arguments)...);
  if (node == nullptr) ThrowOutOfSpace();
  return *node;
}

RandomNegation& operator-(Random& x);
RandomOffset& operator+(Random& x, double s);
RandomOffset& operator+(double s, Random& x);
RandomOffset& operator-(Random& x, double s);
RandomReflection& operator-(double s, Random& x);
RandomScaling& operator*(Random& x, double s);
RandomScaling& operator*(double s, Random& x);
RandomScaling& operator/(Random& x, double s);
RandomReciprocal& operator/(double s, Random& x);
RandomPairSum& operator+(Random& x, Random& y);
RandomPairDifference& operator-(Random& x, Random& y);
RandomPairProduct& operator*(Random& x, Random& y);
RandomPairQuotient& operator/(Random& x, Random& y);
RandomMixList& operator+(RandomMixTerm& a, RandomMixTerm& b);
RandomMixList& operator+(RandomMixTerm& a, RandomMixList& b);
RandomMixList& operator+(RandomMixList& a, RandomMixTerm& b);
RandomMixList& operator+(RandomMixList& a, RandomMixList& b);

// A mixture: each draw picks component i with probability p[i] and draws from it.
class MixedRandom : public Random {
 public:
  // From n weights and n generators. Combination nodes among the generators now belong to the
  // mixture (freed with it); if construction fails they stay the caller's.
  MixedRandom(int n, const double* probabilities, Random** generators);
  // From a mixture expression, whose own nodes the construction consumes and frees; a failure
  // after that frees the combination nodes among its components as well.
  explicit MixedRandom(Random& expression);
  ~MixedRandom() override;
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  void BuildMixture(const double* probabilities);

  int ComponentCount = 0;
  std::unique_ptr<DiscreteGen> Selector;
  std::unique_ptr<Random*[]> Components;
  ExtendedReal MixtureMean;
  ExtendedReal MixtureVariance;
};

}  // namespace heartwood
