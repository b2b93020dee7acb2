// The rigid-body moves of the funnel search and the per-molecule energies
// they are guided by.
#include "RigidMoves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RMCluster.h"
#include "RigidModels.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using test::ExpectRotation;
using test::LoadCluster;
using test::TempDir;

double CentreDistance(const std::vector<double>& x, int a, int b) {
  return std::hypot(x[6 * a + 3] - x[6 * b + 3], x[6 * a + 4] - x[6 * b + 4],
                    x[6 * a + 5] - x[6 * b + 5]);
}

class RigidMovesTest : public ::testing::Test {
 protected:
  void SetUp() override { rng.seed(31u); }
  // Six waters, a sodium and a chloride ion, relaxed.
  RMCluster Mixed() {
    RMCluster c = LoadCluster(
        dir, {{"tip4p.xyz", test::kTip4p}, {"na.xyz", test::kSodium}, {"cl.xyz", test::kChloride}},
        {6, 1, 1}, "* 6.0\n");
    do {
      RMCluster::random(c, 6.0);
      c.LocalOptimization();
    } while (!(c.GetEnergy() < -100.0));
    return c;
  }
  TempDir dir;
};

TEST_F(RigidMovesTest, RandomRotationsAreRotationsAndTurnsStayWithinTheirAngle) {
  for (int k = 0; k < 50; ++k) {
    double R[9];
    RigidMoves::RandomRotation(R);
    ExpectRotation(R);
    RigidMoves::RandomTurn(0.3, R);
    ExpectRotation(R);
    // The angle of a turn from its trace: 1 + 2 cos(angle).
    const double angle = std::acos(std::clamp((R[0] + R[4] + R[8] - 1.0) / 2.0, -1.0, 1.0));
    EXPECT_LE(angle, 0.3 + 1e-9);
  }
}

// Per-molecule energies count every pair for both of its molecules, and the
// energy of one molecule at a pose is the change of the cluster's energy.
TEST_F(RigidMovesTest, MoleculeEnergiesAddUpToTheClusterEnergy) {
  RMCluster c = Mixed();
  const std::vector<double> lab = c.LabPositions();
  const std::vector<double> e = c.MoleculeEnergies(lab);
  double sum = 0.0;
  for (double v : e) sum += v;
  EXPECT_NEAR(sum, 2.0 * c.GetEnergy(), 1e-9 * std::fabs(c.GetEnergy()));

  const std::vector<char> all(8, 1);
  std::vector<double> x = c.GeteCoords();
  for (int m : {0, 6, 7}) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(c.MoleculeEnergyAt(m, &x[6 * m], lab, all), e[m], 1e-9);
    const double moved[6] = {x[6 * m] + 0.4, x[6 * m + 1] - 0.2, x[6 * m + 2] + 1.0,
                             x[6 * m + 3] + 0.3, x[6 * m + 4], x[6 * m + 5] - 0.2};
    RMCluster d = c;
    std::vector<double> y = x;
    std::copy(moved, moved + 6, &y[6 * m]);
    d.SeteCoordsArray(y.data());
    double ed = 0.0;
    std::vector<double> g;
    d.ComputEnergyGrad(ed, g);
    EXPECT_NEAR(c.MoleculeEnergyAt(m, moved, lab, all) - e[m], ed - c.GetEnergy(), 1e-8);
    // Leaving a molecule out removes its pairs.
    std::vector<char> some = all;
    some[(m + 1) % 8] = 0;
    const double without = c.MoleculeEnergyAt(m, &x[6 * m], lab, some);
    EXPECT_NE(without, e[m]);
  }
}

TEST_F(RigidMovesTest, NeighbourDistanceIsTheMedianNearestCentreDistance) {
  // Centres on a line at 0, 3, 7 and 12: nearest distances 3, 3, 4, 5.
  const RMCluster c = LoadCluster(dir, {{"na.xyz", test::kSodium}}, {4},
                                  "Energy:\n0 0 0 0 0 0\n0 0 0 3 0 0\n0 0 0 7 0 0\n"
                                  "0 0 0 12 0 0\n");
  EXPECT_DOUBLE_EQ(RigidMoves::NeighbourDistance(c), 4.0);
  EXPECT_EQ(RigidMoves::Bonds(c, 4.0), 3);  // closer than 5.2
  const RMCluster one = LoadCluster(dir, {{"na.xyz", test::kSodium}}, {1}, "* 1\n");
  EXPECT_EQ(RigidMoves::NeighbourDistance(one), 0.0);
}

// The least-bound molecule (here the water farthest out) goes to a free
// place one neighbour distance from another molecule; the others stay.
TEST_F(RigidMovesTest, RelocationMovesTheLeastBoundMoleculeToAFreePlace) {
  RMCluster c = Mixed();
  std::vector<double> x = c.GeteCoords();
  x[6 * 2 + 3] += 30.0;  // water 2 far away: the least bound
  c.SeteCoordsArray(x.data());
  const double d = RigidMoves::NeighbourDistance(c);
  RMCluster moved = c;
  RigidMoves::RelocateLeastBound(moved, 1, d, 20);
  const std::vector<double> y = moved.GeteCoords();
  for (int m = 0; m < 8; ++m) {
    if (m == 2) continue;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(y[6 * m + k], x[6 * m + k]) << m;
  }
  double nearest = 1e9;
  for (int m = 0; m < 8; ++m) {
    if (m != 2) nearest = std::min(nearest, CentreDistance(y, 2, m));
  }
  EXPECT_NEAR(nearest, d, 1e-9 + (1.0 - RigidMoves::kCrowded) * d);
  EXPECT_LT(moved.MoleculeEnergies(moved.LabPositions())[2], -10.0);
}

TEST_F(RigidMovesTest, TurnsKeepEveryCentreAndTurnTheChosenMolecules) {
  RMCluster c = Mixed();
  const std::vector<double> x = c.GeteCoords();
  RMCluster t = c;
  RigidMoves::TurnMolecules(t, 3);
  const std::vector<double> y = t.GeteCoords();
  int turned = 0;
  for (int m = 0; m < 8; ++m) {
    for (int k = 3; k < 6; ++k) EXPECT_EQ(y[6 * m + k], x[6 * m + k]);
    turned += y[6 * m] != x[6 * m] || y[6 * m + 1] != x[6 * m + 1] || y[6 * m + 2] != x[6 * m + 2];
  }
  EXPECT_EQ(turned, 3);

}

TEST_F(RigidMovesTest, ShakeMovesEveryCentreWithinTheStep) {
  RMCluster c = Mixed();
  const std::vector<double> x = c.GeteCoords();
  RigidMoves::Shake(c, 0.25, 0.4);
  const std::vector<double> y = c.GeteCoords();
  for (int m = 0; m < 8; ++m) {
    for (int k = 3; k < 6; ++k) {
      EXPECT_LE(std::fabs(y[6 * m + k] - x[6 * m + k]), 0.25);
      EXPECT_NE(y[6 * m + k], x[6 * m + k]);
    }
  }
}

// A spliced cluster holds each component's molecules in each component's
// places: every pose comes from c or from the turned other, and the ions
// stay one of each.
TEST_F(RigidMovesTest, SpliceKeepsTheComponents) {
  const RMCluster a = Mixed();
  const RMCluster b = Mixed();
  int mixed = 0;
  for (int k = 0; k < 10; ++k) {
    RMCluster c = a;
    RigidMoves::Splice(c, b);
    EXPECT_EQ(c.GetComponents(), a.GetComponents());
    const std::vector<double> x = a.GeteCoords(), y = c.GeteCoords();
    int kept = 0;
    for (int m = 0; m < 8; ++m) kept += std::equal(&x[6 * m], &x[6 * m] + 6, &y[6 * m]);
    mixed += kept > 0 && kept < 8;
    // Relaxed, it is a sound cluster.
    c.LocalOptimization();
    EXPECT_TRUE(std::isfinite(c.GetEnergy()));
    EXPECT_LT(c.GetEnergy(), 0.0);
  }
  // Mostly both parents give molecules.
  EXPECT_GE(mixed, 5);
}

// The cyclic water tetramer, each molecule donating to the next: reversing
// its loop turns every molecule into its mirror image through the plane
// between its loop neighbours (its sites now lie towards the next molecule
// as they lay towards the previous one), the loop then runs the other way,
// and the relaxed cluster is the tetramer's mirror network, of the same
// energy.
TEST_F(RigidMovesTest, ReversingTheLoopOfTheWaterTetramerGivesItsMirrorNetwork) {
  RMCluster ring = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {4}, "* 5.0\n");
  RMCluster c = ring;
  for (int start = 0; start < 40; ++start) {
    RMCluster::random(c, 5.0);
    c.LocalOptimization();
    if (c.GetEnergy() < ring.GetEnergy()) ring = c;
  }
  const double d = RigidMoves::NeighbourDistance(ring);
  RMCluster reversed = ring;
  const std::vector<int> loop = RigidMoves::ReverseLoop(reversed, d);
  ASSERT_EQ(loop.size(), 4u);

  const std::vector<double> x = ring.GeteCoords(), before = ring.LabPositions();
  const std::vector<double> after = reversed.LabPositions();
  // How far molecule m's four sites reach out from its centre towards the
  // centre of molecule o.
  const auto reach = [&x](const std::vector<double>& lab, int m, int o) {
    double u[3];
    for (int a = 0; a < 3; ++a) u[a] = x[6 * o + 3 + a] - x[6 * m + 3 + a];
    const double l = std::hypot(u[0], u[1], u[2]);
    std::vector<double> r;
    for (int a = 0; a < 4; ++a) {
      const double* s = &lab[3 * (4 * m + a)];
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) dot += (s[k] - x[6 * m + 3 + k]) * u[k] / l;
      r.push_back(dot);
    }
    return r;
  };
  for (int k = 0; k < 4; ++k) {
    const int m = loop[k], next = loop[(k + 1) % 4], previous = loop[(k + 3) % 4];
    const std::vector<double> nowNext = reach(after, m, next);
    const std::vector<double> nowPrevious = reach(after, m, previous);
    const std::vector<double> wasNext = reach(before, m, next);
    const std::vector<double> wasPrevious = reach(before, m, previous);
    for (int a = 0; a < 4; ++a) {
      EXPECT_NEAR(nowNext[a], wasPrevious[a], 1e-9) << m;
      EXPECT_NEAR(nowPrevious[a], wasNext[a], 1e-9) << m;
    }
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(reversed.GeteCoords()[6 * loop[k] + 3], x[6 * loop[k] + 3]);

  RMCluster again = reversed;
  std::vector<int> back = RigidMoves::ReverseLoop(again, d);
  ASSERT_EQ(back.size(), 4u);
  std::rotate(back.begin(), std::find(back.begin(), back.end(), loop[0]), back.end());
  EXPECT_EQ(back, (std::vector<int>{loop[0], loop[3], loop[2], loop[1]}));

  reversed.LocalOptimization();
  EXPECT_NEAR(reversed.GetEnergy(), ring.GetEnergy(), 1e-6);
  EXPECT_GT(std::fabs(reversed.GeteCoords()[0] - x[0]) + std::fabs(reversed.GeteCoords()[1] - x[1]),
            1e-3);
}

// Ions and molecules whose positive charge sits at their centre donate in
// no loop: nothing to reverse.
TEST_F(RigidMovesTest, WithoutALoopOfDonationsNothingIsReversed) {
  RMCluster ions =
      LoadCluster(dir, {{"na.xyz", test::kSodium}, {"cl.xyz", test::kChloride}}, {3, 3}, "* 5.0\n");
  RMCluster co2 = LoadCluster(dir, {{"co2.xyz", test::kLinear}}, {5}, "* 5.0\n");
  for (RMCluster* c : {&ions, &co2}) {
    RMCluster::random(*c, 5.0);
    c->LocalOptimization();
    const std::vector<double> x = c->GeteCoords();
    EXPECT_TRUE(RigidMoves::ReverseLoop(*c, RigidMoves::NeighbourDistance(*c)).empty());
    EXPECT_EQ(c->GeteCoords(), x);
  }
}

TEST_F(RigidMovesTest, OneMoleculeOrNoneIsLeftAsItIs) {
  RMCluster one = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {1}, "Energy:\n1 2 3 4 5 6\n");
  const std::vector<double> x = one.GeteCoords();
  RigidMoves::RelocateLeastBound(one, 1, 2.8, 10);
  EXPECT_EQ(one.GeteCoords(), x);
  RigidMoves::Splice(one, one);
  EXPECT_EQ(one.GeteCoords(), x);
}

}  // namespace
}  // namespace melliflux
