/*
 * Checks the AtomCluster operators that create or vary coordinates: random generation, crossings
 * of three and five clusters, swaps of unlike atoms and the population map. CountingForceField
 * supplies energies that are easy to work out by hand, and its call count tells how many trials an
 * operator relaxed. Operators that draw random numbers are checked by replay: the test runs the
 * operator, puts the generators back to their earlier state and makes the same draws itself, so
 * the order of draws is part of what is tested. Clusters of mismatched size must end the run with
 * a set message.
 */
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AtomCluster.h"
#include "Lattices.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

// Turns a plain message into a regular expression for the whole error line by putting a backslash
// before each metacharacter. Without it a final dot would match any character and parentheses
// would form a group instead of matching themselves.
std::string ErrorLine(const std::string& message) {
  std::string re = "Error occurs: ";
  for (const char c : message) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) re += '\\';
    re += c;
  }
  return re + "\n";
}

// A force field given by a function that reports a flat landscape (zero
// gradient), so that every relaxation takes exactly one evaluation; it counts
// its evaluations.
class CountingForceField : public ForceField {
 public:
  using Function = std::function<double(const std::vector<double>&)>;
  CountingForceField(int n, Function f) : n_(n), f_(std::move(f)) {}
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override {
    CheckConfiguration(x, 3 * n_);
    // With no slope to follow, relaxation leaves the coordinates where the operator put them, so
    // they can be compared with the expected ones.
    g.assign(3 * n_, 0.0);
    ++calls;
    return f_(x);
  }
  int GetN() const override { return n_; }
  int GetDOF() const override { return 3 * n_; }

  // Mutable because EnergyGrad is const, and atomic so that evaluations made from several threads
  // are all counted.
  mutable std::atomic<int> calls{0};

 private:
  int n_;
  Function f_;
};

using Cluster = AtomCluster<CountingForceField>;

// The atom count is a third of the coordinate count. The cluster holds only a pointer to ff, so
// the force field must outlive it; null will do for operators that never evaluate an energy.
Cluster Make(const std::vector<double>& coordinates, const CountingForceField* ff = nullptr) {
  Cluster c(static_cast<int>(coordinates.size() / 3));
  c.coordinates = coordinates;
  c.forcefield = ff;
  return c;
}

// The sum of all coordinates: an energy that tells whether it saw the
// coordinates the cluster holds.
double Sum(const std::vector<double>& x) {
  double s = 0.0;
  for (const double v : x) s += v;
  return s;
}

void ExpectCoordinatesNear(const std::vector<double>& actual, const std::vector<double>& expected,
                           double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t j = 0; j < actual.size(); ++j) {
    EXPECT_NEAR(actual[j], expected[j], tolerance) << "coordinate " << j;
  }
}

// ---------------------------------------------------------------------- rand

// The coordinates rand must produce from the generator state it starts
// with: the branch draw, then the branch's own draws in their fixed order.
std::vector<double> ExpectedRandom(int n, double s, int& branch) {
  const double u = rand01();
  std::vector<double> x;
  if (u < 0.7) {
    branch = 0;
    for (int j = 0; j < 3 * n; ++j) x.push_back((rand01() - 0.5) * s);
  } else if (u < 0.75) {
    branch = 1;
    for (int i = 0; i < n; ++i) {
      // Atoms fill a column along z with radius s / 5, which is 2 for s = 10. The radius itself is
      // uniform, so atoms crowd towards the axis. Separate statements keep the draws in the order
      // r, t, z.
      const double r = s * rand01() / 5;
      const double t = 6.28318530718 * rand01();
      const double z = (rand01() - 0.5) * s;
      x.insert(x.end(), {r * std::cos(t), r * std::sin(t), z});
    }
  } else if (u < 0.8) {
    branch = 2;
    // The lattice functions draw random numbers themselves, so they need the same arguments and
    // the same generator state as in the operator to give equal coordinates.
    RandomIcosahedronLattice(n, 1.6, x);
  } else if (u < 0.85) {
    branch = 3;
    RandomFaceCenteredCubicLattice(n, 1.6, x);
  } else if (u < 0.9) {
    branch = 4;
    RandomDodecahedronLattice(n, 1.4, x);
  } else if (u < 0.95) {
    branch = 5;
    RandomTetrahedronLattice(n, 1.4, x);
  } else {
    branch = 6;
    RandomOctahedronLattice(n, 2.0, x);
  }
  return x;
}

TEST(VariationOperators, RandFollowsItsSevenBranchesAndEvaluatesTheResult) {
  const int n = 13;
  const double s = 10.0;
  const CountingForceField ff(n, Sum);
  int seen[7] = {0, 0, 0, 0, 0, 0, 0};
  // Six of the branches have a probability of 0.05 each, so 400 seeds give about 20 hits apiece,
  // enough for the final check that each branch was taken.
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The lattice branches draw from a second generator besides rng, so seeding rng alone would
    // not make them repeatable.
    seedgenerators(seed);
    Cluster c(n);
    c.forcefield = &ff;
    const double e = Cluster::rand(c, s);

    // Rewinds both generators to where rand started. The comparison below is exact, so a draw
    // added, dropped or moved in the operator makes it fail.
    seedgenerators(seed);
    int branch = -1;
    const std::vector<double> expected = ExpectedRandom(n, s, branch);
    ++seen[branch];
    ASSERT_EQ(c.coordinates, expected) << "branch " << branch;
    // The test sets no symbols, so rand has to supply C for each atom.
    EXPECT_EQ(c.elements, std::vector<std::string>(n, "C"));
    EXPECT_EQ(e, Sum(c.coordinates));
    EXPECT_EQ(c.energy, e);
    if (branch == 0) {
      for (const double x : c.coordinates) {
        EXPECT_GE(x, -5.0);
        EXPECT_LT(x, 5.0);
      }
    } else if (branch == 1) {
      for (int i = 0; i < n; ++i) {
        EXPECT_LE(std::hypot(c.coordinates[3 * i], c.coordinates[3 * i + 1]), s / 5 + 1e-12);
        EXPECT_GE(c.coordinates[3 * i + 2], -5.0);
        EXPECT_LT(c.coordinates[3 * i + 2], 5.0);
      }
    }
  }
  for (int b = 0; b < 7; ++b) EXPECT_GT(seen[b], 0) << "branch " << b << " never taken";
}

TEST(VariationOperators, RandKeepsExistingSymbols) {
  rng.seed(5u);
  const CountingForceField ff(3, Sum);
  Cluster c(3);
  c.forcefield = &ff;
  c.elements = {"Na", "Cl", "Na"};
  // Reusing one cluster also shows that the coordinates are replaced: appending would leave 18
  // values after the second round.
  for (int k = 0; k < 20; ++k) {
    Cluster::rand(c, 3.0);
    EXPECT_EQ(c.elements, (std::vector<std::string>{"Na", "Cl", "Na"}));
    EXPECT_EQ(c.coordinates.size(), 9u);
  }
}

// ------------------------------------------------------------------- cross3p

TEST(VariationOperators, Cross3pOfIdenticalClustersIsThatCluster) {
  const std::vector<double> x = {0.1, -2.3, 4.7, 1e-3, 0.3, -0.7};
  const Cluster a = Make(x);
  // Zero energies (a single atom, say) sum to zero; the weights then vanish too.
  for (const double e : {-5.0, 0.0, 3.5}) {
    SCOPED_TRACE(e);
    // The output starts at 9, so coordinates left unwritten would show. With three equal inputs
    // the differences vanish and only the mean remains, but a weight of 0 / 0 would still turn it
    // into NaN.
    Cluster out = Make(std::vector<double>(6, 9.0));
    Cluster::cross3p(a, a, a, out, e, e, e);
    ExpectCoordinatesNear(out.coordinates, x, 1e-14);
  }
}

TEST(VariationOperators, Cross3pWeighsTheDifferencesByTheEnergies) {
  // h = -6: wAB = 1/6, wBC = 1/6, wCA = -1/3, so out = mean + (A - C) / 2.
  const Cluster a = Make({1, 0, 0});
  const Cluster b = Make({0, 1, 0});
  const Cluster c = Make({0, 0, 1});
  const CountingForceField ff(1, Sum);
  Cluster out = Make({7, 7, 7}, &ff);
  out.elements = {"Xe"};
  out.energy = 42.0;
  // The energies' shares of h are 1/6, 1/3 and 1/2, and the weights are differences of these
  // shares. The B terms cancel, so x = 1/3 + 1/2 = 5/6, y stays at 1/3 and z = 1/3 - 1/2 = -1/6.
  Cluster::cross3p(a, b, c, out, -1.0, -2.0, -3.0);
  ExpectCoordinatesNear(out.coordinates, {5.0 / 6, 1.0 / 3, -1.0 / 6}, 1e-15);
  // Only the coordinates change; the caller relaxes the result.
  EXPECT_EQ(out.elements, std::vector<std::string>{"Xe"});
  EXPECT_EQ(out.forcefield, &ff);
  EXPECT_EQ(out.energy, 42.0);
  EXPECT_EQ(ff.calls, 0);
}

TEST(VariationOperators, Cross3pOfClustersOfDifferentSizesStopsTheRun) {
  const Cluster two = Make(std::vector<double>(6, 0.0));
  const Cluster three = Make(std::vector<double>(9, 0.0));
  Cluster out2 = two, out3 = three;
  const std::string message =
      ErrorLine("The dimensions of cluters to be 3P crossed are inconsistent!");
  // The odd size sits in each input in turn and then in the output, so a check that skips one of
  // the four clusters is noticed.
  EXPECT_ERROR_EXIT(Cluster::cross3p(three, two, two, out2, -1, -1, -1), message);
  EXPECT_ERROR_EXIT(Cluster::cross3p(two, three, two, out2, -1, -1, -1), message);
  EXPECT_ERROR_EXIT(Cluster::cross3p(two, two, three, out2, -1, -1, -1), message);
  EXPECT_ERROR_EXIT(Cluster::cross3p(two, two, two, out3, -1, -1, -1), message);
}

// ------------------------------------------------------------------- cross5p

TEST(VariationOperators, Cross5pMovesTheBaseByTwoScaledDifferences) {
  const Cluster base = Make({10, 20, 30});
  const Cluster a = Make({1, 0, 2});
  const Cluster b = Make({2, 4, -1});
  const Cluster c = Make({0.5, 1, 1});
  const Cluster d = Make({1, -3, 0});
  Cluster out = Make({0, 0, 0});
  out.energy = -8.0;
  // The first two clusters enter with a plus sign, the next two with a minus: a + b - c - d =
  // (1.5, 6, 0). Times 0.5 this adds (0.75, 3, 0) to the base.
  Cluster::cross5p(a, b, c, d, base, out, 0.5);
  ExpectCoordinatesNear(out.coordinates, {10.75, 23.0, 30.0}, 1e-14);
  EXPECT_EQ(out.energy, -8.0);

  Cluster::cross5p(a, b, c, d, base, out, 0.0);
  EXPECT_EQ(out.coordinates, base.coordinates);
  // The subtracted pair equals the added pair, so the differences cancel exactly and the factor
  // has nothing to scale.
  Cluster::cross5p(a, b, a, b, base, out, 0.7);
  EXPECT_EQ(out.coordinates, base.coordinates);
}

TEST(VariationOperators, Cross5pOfClustersOfDifferentSizesStopsTheRun) {
  const Cluster two = Make(std::vector<double>(6, 0.0));
  const Cluster three = Make(std::vector<double>(9, 0.0));
  const std::string message =
      ErrorLine("The dimensions of cluters to be 5P crossed are inconsistent!");
  // Values 0 to 4 give the larger size to one input; 5 keeps the inputs alike and enlarges the
  // output.
  for (int odd = 0; odd < 6; ++odd) {
    SCOPED_TRACE(odd);
    const Cluster* in[5];
    for (int k = 0; k < 5; ++k) in[k] = k == odd ? &three : &two;
    Cluster out = odd == 5 ? three : two;
    EXPECT_ERROR_EXIT(Cluster::cross5p(*in[0], *in[1], *in[2], *in[3], *in[4], out, 0.5),
                      message);
  }
}

// ------------------------------------------------------------------ exchange

// x of atom 0 minus x of atom 1: swapping the two changes the energy.
double FirstMinusSecond(const std::vector<double>& x) { return x[0] - x[3]; }

TEST(VariationOperators, ExchangeTriesEveryUnlikePairOnce) {
  // Trials count ordered pairs, since each atom is tried against all atoms of another symbol. A,
  // B, B has two unlike pairs and so 4 trials; Au, Ag, Au, Ag has four and so 8. Symbols are
  // compared with case, which makes C and c unlike.
  const struct {
    std::vector<std::string> elements;
    int trials;
  } cases[] = {
      {{"A", "B"}, 2},           {{"A", "B", "B"}, 4}, {{"A", "B", "C"}, 6},
      {{"Au", "Ag", "Au", "Ag"}, 8}, {{"Ar", "Ar", "Ar"}, 0}, {{"C", "c"}, 2},
  };
  for (const auto& k : cases) {
    const int n = static_cast<int>(k.elements.size());
    SCOPED_TRACE(n);
    const CountingForceField ff(n, FirstMinusSecond);
    Cluster c(n);
    c.forcefield = &ff;
    for (int i = 0; i < n; ++i) c.coordinates.insert(c.coordinates.end(), {1.0 * i, 0.5, -0.5});
    c.elements = k.elements;
    // The operator takes the stored energy as its reference and does not evaluate the start, so it
    // must be set here to match the coordinates.
    c.energy = FirstMinusSecond(c.coordinates);
    Cluster::ExchangeUnlike(c);
    EXPECT_EQ(ff.calls, k.trials);
  }
}

TEST(VariationOperators, ExchangeCarriesTheImprovementToTheNextAtom) {
  const CountingForceField ff(2, FirstMinusSecond);
  Cluster c = Make({1, 0, 0, -1, 0, 0}, &ff);
  c.elements = {"Na", "Cl"};
  c.energy = 2.0;
  // i = 0, k = 1 swaps to energy -2; i = 1, k = 0 starts from there and
  // would swap back to 2, which is rejected.
  const Cluster best = Cluster::ExchangeUnlike(c);
  EXPECT_EQ(ff.calls, 2);
  EXPECT_EQ(best.energy, -2.0);
  EXPECT_EQ(best.coordinates, (std::vector<double>{-1, 0, 0, 1, 0, 0}));
  // A swap exchanges positions only; each symbol stays at its index, so symbols and per-atom
  // parameters keep their order.
  EXPECT_EQ(best.elements, c.elements);
}

TEST(VariationOperators, ExchangeOfOneElementReturnsTheClusterUnchanged) {
  const CountingForceField ff(2, FirstMinusSecond);
  Cluster c = Make({5, 0, 0, 7, 1, 1}, &ff);
  c.elements = {"Ar", "Ar"};
  // Deliberately not the field's value, which would be 5 - 7 = -2: getting 123 back shows that
  // nothing was evaluated again.
  c.energy = 123.0;
  const Cluster same = Cluster::ExchangeUnlike(c);
  EXPECT_EQ(ff.calls, 0);
  EXPECT_EQ(same.coordinates, c.coordinates);
  EXPECT_EQ(same.energy, 123.0);
}

TEST(VariationOperators, ExchangeWithoutASymbolPerAtomStopsTheRun) {
  const CountingForceField ff(2, FirstMinusSecond);
  Cluster c = Make({1, 0, 0, -1, 0, 0}, &ff);
  // With one symbol for two atoms, looking up the second would read past the end, so the run has
  // to stop before any pair is compared.
  c.elements = {"Na"};
  EXPECT_ERROR_EXIT(Cluster::ExchangeUnlike(c),
                    ErrorLine("The dimensions of cluters to be exchanged are inconsistent!"));
}

// ----------------------------------------------------------- population map

TEST(VariationOperators, PopulationMapFoldsCoordinatesIntoHalfTheScale) {
  const double s = 4.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Inside (-0.5 s, 0.5 s) the map is fixed; at or beyond it a random value
  // in [-0.5, 0.5) takes the place of P / s, drawn coordinate by coordinate.
  const Cluster previous = Make({0.0, 1.0, -1.0, 2.0, 0.4, -2.0, 3.0, nan, -inf});
  // NaN fails every ordered comparison, so the operator must ask whether a value lies inside the
  // range; asking whether it lies outside would let NaN through.
  const bool drawn[] = {false, false, false, true, false, true, true, true, true};
  const double fixed[] = {2.0, 1.0, 1.0, 0.0, (0.5 - 4 * 0.01) * 4, 0.0, 0.0, 0.0, 0.0};
  for (const unsigned seed : {3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);
    // Copies the full generator state, so assigning it back later replays exactly the draws the
    // map made.
    const auto start = rng;
    Cluster out(3);
    Cluster::PopulationMap(previous, out, s);
    rng = start;
    ASSERT_EQ(out.coordinates.size(), 9u);
    for (int j = 0; j < 9; ++j) {
      double expected = fixed[j];
      if (drawn[j]) {
        // Only replaced coordinates use up a draw; drawing for the others too would shift all
        // later values.
        const double b = rand01() - 0.5;
        expected = (0.5 - 4 * b * b) * s;
      }
      EXPECT_DOUBLE_EQ(out.coordinates[j], expected) << "coordinate " << j;
      EXPECT_GT(out.coordinates[j], -0.5 * s);
      // The upper limit is included because b = 0 reaches it: the first coordinate maps to 0.5 * 4
      // = 2.
      EXPECT_LE(out.coordinates[j], 0.5 * s);
    }
  }
}

TEST(VariationOperators, PopulationMapOfAnotherSizeStopsTheRun) {
  const Cluster two = Make(std::vector<double>(6, 0.0));
  Cluster three = Make(std::vector<double>(9, 0.0));
  EXPECT_ERROR_EXIT(Cluster::PopulationMap(two, three, 1.0),
                    ErrorLine("The dimensions of cluters to be mutated are inconsistent!"));
}

}  // namespace
}  // namespace melliflux
