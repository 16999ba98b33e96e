// Expression nodes, the operators that build them, and MixedRandom. Means and variances are
// combined in ExtendedReal arithmetic in the grouping written; draws in double arithmetic.
#include "random/combination.h"

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

[[noreturn]] void throw_next_not_defined() {
  throw RBD_COMMON::Logic_error("Random: Next not defined");
}

std::unique_ptr<DiscreteGen> make_selector(int n, const double* probabilities) {
  std::unique_ptr<DiscreteGen> selector(new (std::nothrow) DiscreteGen(n, probabilities));
  if (!selector) ThrowOutOfSpace();
  return selector;
}

template <typename T>
std::unique_ptr<T[]> new_array(int count) {
  std::unique_ptr<T[]> array(new (std::nothrow) T[count]);
  if (!array) ThrowOutOfSpace();
  return array;
}

}  // namespace

// ---- Holder counts --------------------------------------------------------------------------

bool ExpressionNode::LetGo() {
  if (holders_ > 1) {
    --holders_;
    return false;
  }
  holders_ = 0;
  return true;
}

void HoldGenerator(Random& generator) {
  if (auto* node = dynamic_cast<ExpressionNode*>(&generator)) ++node->holders_;
}

// ---- Nodes over one operand -----------------------------------------------------------------

RandomNegation::RandomNegation(Random& operand) : Operand(operand) { HoldGenerator(Operand); }
double RandomNegation::Next() { return -Operand.Next(); }
ExtendedReal RandomNegation::PopulationMean() { return -Operand.PopulationMean(); }
ExtendedReal RandomNegation::PopulationVariance() { return Operand.PopulationVariance(); }

void RandomNegation::DeleteTree() {
  if (!LetGo()) return;
  Operand.DeleteTree();
  delete this;
}

RandomScaling::RandomScaling(Random& operand, double scalar) : Operand(operand), Scalar(scalar) {
  HoldGenerator(Operand);
}
double RandomScaling::Next() { return Operand.Next() * Scalar; }
ExtendedReal RandomScaling::PopulationMean() { return Operand.PopulationMean() * ExtendedReal(Scalar); }
ExtendedReal RandomScaling::PopulationVariance() {
  return Operand.PopulationVariance() * ExtendedReal(Scalar * Scalar);
}

void RandomScaling::DeleteTree() {
  if (!LetGo()) return;
  Operand.DeleteTree();
  delete this;
}

double RandomOffset::Next() { return Operand.Next() + Scalar; }
ExtendedReal RandomOffset::PopulationMean() { return Operand.PopulationMean() + ExtendedReal(Scalar); }
ExtendedReal RandomOffset::PopulationVariance() { return Operand.PopulationVariance(); }

double RandomReflection::Next() { return Scalar - Operand.Next(); }
ExtendedReal RandomReflection::PopulationMean() {
  return (-Operand.PopulationMean()) + ExtendedReal(Scalar);
}
ExtendedReal RandomReflection::PopulationVariance() { return Operand.PopulationVariance(); }

RandomReciprocal::RandomReciprocal(Random& operand, double scalar) : Operand(operand), Scalar(scalar) {
  HoldGenerator(Operand);
}
double RandomReciprocal::Next() { return Scalar / Operand.Next(); }
ExtendedReal RandomReciprocal::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal RandomReciprocal::PopulationVariance() { return ExtendedReal::Absent; }

void RandomReciprocal::DeleteTree() {
  if (!LetGo()) return;
  Operand.DeleteTree();
  delete this;
}

RandomRepeatSum::RandomRepeatSum(Random& operand, int repeats) : Operand(operand), Repeats(repeats) {
  HoldGenerator(Operand);
}

double RandomRepeatSum::Next() {
  double sum = 0.0;
  for (int i = 0; i < Repeats; ++i) sum += Operand.Next();
  return sum;
}

ExtendedReal RandomRepeatSum::PopulationMean() {
  return Operand.PopulationMean() * ExtendedReal(static_cast<double>(Repeats));
}
ExtendedReal RandomRepeatSum::PopulationVariance() {
  return Operand.PopulationVariance() * ExtendedReal(static_cast<double>(Repeats));
}

void RandomRepeatSum::DeleteTree() {
  if (!LetGo()) return;
  Operand.DeleteTree();
  delete this;
}

// ---- Nodes over two operands ----------------------------------------------------------------

RandomPairProduct::RandomPairProduct(Random& left, Random& right) : Left(left), Right(right) {
  HoldGenerator(Left);
  HoldGenerator(Right);
}

double RandomPairProduct::Next() {
  const double x = Left.Next();
  return x * Right.Next();
}

ExtendedReal RandomPairProduct::PopulationMean() { return Left.PopulationMean() * Right.PopulationMean(); }

ExtendedReal RandomPairProduct::PopulationVariance() {
  const ExtendedReal mx = Left.PopulationMean(), my = Right.PopulationMean();
  const ExtendedReal vx = Left.PopulationVariance(), vy = Right.PopulationVariance();
  return ((vx * vy) + (vx * Squared(my))) + (Squared(mx) * vy);
}

void RandomPairProduct::DeleteTree() {
  if (!LetGo()) return;
  Left.DeleteTree();
  Right.DeleteTree();
  delete this;
}

double RandomPairSum::Next() {
  const double x = Left.Next();
  return x + Right.Next();
}
ExtendedReal RandomPairSum::PopulationMean() { return Left.PopulationMean() + Right.PopulationMean(); }
ExtendedReal RandomPairSum::PopulationVariance() {
  return Left.PopulationVariance() + Right.PopulationVariance();
}

double RandomPairDifference::Next() {
  const double x = Left.Next();
  return x - Right.Next();
}
ExtendedReal RandomPairDifference::PopulationMean() {
  return Left.PopulationMean() - Right.PopulationMean();
}
ExtendedReal RandomPairDifference::PopulationVariance() {
  return Left.PopulationVariance() + Right.PopulationVariance();
}

double RandomPairQuotient::Next() {
  const double x = Left.Next();
  return x / Right.Next();
}
ExtendedReal RandomPairQuotient::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal RandomPairQuotient::PopulationVariance() { return ExtendedReal::Absent; }

// ---- Mixture expressions --------------------------------------------------------------------

RandomMixTerm::RandomMixTerm(Random& generator, double probability)
    : Generator(generator), Probability(probability) {
  HoldGenerator(Generator);
}

double RandomMixTerm::Next() { throw_next_not_defined(); }

void RandomMixTerm::DeleteTree() {
  if (!LetGo()) return;
  Generator.DeleteTree();
  delete this;
}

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
  HoldGenerator(Left);
  HoldGenerator(Right);
}

double RandomMixList::Next() { throw_next_not_defined(); }

void RandomMixList::DeleteTree() {
  if (!LetGo()) return;
  Left.DeleteTree();
  Right.DeleteTree();
  delete this;
}

int RandomMixList::CountTerms() { return Left.CountTerms() + Right.CountTerms(); }

void RandomMixList::FillTerms(int& index, double* probabilities, Random** generators) {
  const bool last = LetGo();
  if (!last) {
    // The list stays for its other holder, so its parts must survive this pass.
    HoldGenerator(Left);
    HoldGenerator(Right);
  }
  Left.FillTerms(index, probabilities, generators);
  Right.FillTerms(index, probabilities, generators);
  if (last) delete this;
}

// ---- Operators ------------------------------------------------------------------------------

RandomRepeatSum& Random::operator()(int repeats) { return MakeNode<RandomRepeatSum>(*this, repeats); }
RandomMixTerm& Random::operator()(double probability) { return MakeNode<RandomMixTerm>(*this, probability); }

RandomNegation& operator-(Random& x) { return MakeNode<RandomNegation>(x); }
RandomOffset& operator+(Random& x, double s) { return MakeNode<RandomOffset>(x, s); }
RandomOffset& operator+(double s, Random& x) { return MakeNode<RandomOffset>(x, s); }
RandomOffset& operator-(Random& x, double s) { return MakeNode<RandomOffset>(x, -s); }
RandomReflection& operator-(double s, Random& x) { return MakeNode<RandomReflection>(x, s); }
RandomScaling& operator*(Random& x, double s) { return MakeNode<RandomScaling>(x, s); }
RandomScaling& operator*(double s, Random& x) { return MakeNode<RandomScaling>(x, s); }
RandomScaling& operator/(Random& x, double s) { return MakeNode<RandomScaling>(x, 1.0 / s); }
RandomReciprocal& operator/(double s, Random& x) { return MakeNode<RandomReciprocal>(x, s); }
RandomPairSum& operator+(Random& x, Random& y) { return MakeNode<RandomPairSum>(x, y); }
RandomPairDifference& operator-(Random& x, Random& y) { return MakeNode<RandomPairDifference>(x, y); }
RandomPairProduct& operator*(Random& x, Random& y) { return MakeNode<RandomPairProduct>(x, y); }
RandomPairQuotient& operator/(Random& x, Random& y) { return MakeNode<RandomPairQuotient>(x, y); }
RandomMixList& operator+(RandomMixTerm& a, RandomMixTerm& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixTerm& a, RandomMixList& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixList& a, RandomMixTerm& b) { return MakeNode<RandomMixList>(a, b); }
RandomMixList& operator+(RandomMixList& a, RandomMixList& b) { return MakeNode<RandomMixList>(a, b); }

// ---- MixedRandom ----------------------------------------------------------------------------

MixedRandom::MixedRandom(int n, const double* probabilities, Random** generators) {
  if (n < 1) throw RBD_COMMON::Logic_error("Random: illegal parameters");
  Components = new_array<Random*>(n);
  for (int i = 0; i < n; ++i) Components[i] = generators[i];
  ComponentCount = n;
  BuildMixture(probabilities);
  // Only a mixture that exists holds its components.
  for (int i = 0; i < n; ++i) HoldGenerator(*Components[i]);
}

MixedRandom::MixedRandom(Random& expression) {
  const int n = expression.CountTerms();
  std::unique_ptr<double[]> weights = new_array<double>(n);
  Components = new_array<Random*>(n);
  int index = 0;
  // Consumes the expression's own nodes, left to right; throws, consuming nothing, when the
  // expression is not a mixture.
  expression.FillTerms(index, weights.get(), Components.get());
  ComponentCount = n;
  try {
    BuildMixture(weights.get());
  } catch (...) {
    // The components' nodes are reachable only from here now.
    for (int i = 0; i < n; ++i) Components[i]->DeleteTree();
    throw;
  }
}

MixedRandom::~MixedRandom() {
  for (int i = 0; i < ComponentCount; ++i) Components[i]->DeleteTree();
}

void MixedRandom::BuildMixture(const double* probabilities) {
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
  const int k = static_cast<int>(Selector->Next());
  return Components[k]->Next();
}

const char* MixedRandom::ClassName() { return "MixedRandom"; }
ExtendedReal MixedRandom::PopulationMean() { return MixtureMean; }
ExtendedReal MixedRandom::PopulationVariance() { return MixtureVariance; }

}  // namespace heartwood
