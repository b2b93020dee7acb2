// The variation operators of rigid clusters work on the packed poses only.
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

using test::LoadCluster;
using test::TempDir;

// Five parents of three tip4p molecules and one sodium each, so four rigid molecules with six
// packed values apiece. In value 6 * m + k, k from 0 to 2 are the angles of molecule m and k from
// 3 to 5 its centre.
class RigidOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed, set ahead of the loading, makes whatever draws from rng repeat from run to
    // run.
    rng.seed(77u);
    const std::vector<std::pair<std::string, std::string>> mols = {{"tip4p.xyz", test::kTip4p},
                                                                   {"na.xyz", test::kSodium}};
    for (int i = 0; i < 5; ++i) {
      parents.push_back(LoadCluster(dir, mols, {3, 1}, "* 8\n"));
      // The energies run from -10 to -14, all different, so a test can tell which parent a result
      // took its energy from.
      parents.back().SetEnergy(-10.0 - i);
    }
  }
  TempDir dir;
  std::vector<RMCluster> parents;
};

TEST_F(RigidOperators, Cross3pOfIdenticalParentsKeepsTheirPoses) {
  RMCluster out;
  // With one parent given three times the differences between parents vanish and the mean is the
  // parent itself, so even weights of mixed sign must have no effect. The tolerance allows for
  // rounding in the mean.
  RMCluster::cross3p(parents[0], parents[0], parents[0], -3.0, 7.5, 0.25, out);
  const std::vector<double> x = out.GeteCoords(), a = parents[0].GeteCoords();
  for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], a[j], 1e-12);
}

TEST_F(RigidOperators, Cross3pWithEqualWeightsIsTheMeanAndCopiesA) {
  RMCluster out;
  // Equal weights make each weight difference zero, which leaves only the plain mean of the three
  // parents.
  RMCluster::cross3p(parents[1], parents[2], parents[3], -2.0, -2.0, -2.0, out);
  const std::vector<double> x = out.GeteCoords(), a = parents[1].GeteCoords(),
                            b = parents[2].GeteCoords(), c = parents[3].GeteCoords();
  for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], (a[j] + b[j] + c[j]) / 3, 1e-12);
  // The energy is the first parent's, here -11, and is not worked out for the new poses.
  EXPECT_EQ(out.GetEnergy(), parents[1].GetEnergy());
  EXPECT_EQ(out.GetComponents(), parents[1].GetComponents());
  EXPECT_EQ(out.GetNRigidMolecules(), 4);
}

TEST_F(RigidOperators, Cross3pFollowsTheTrigonometricFormula) {
  RMCluster out;
  // The factors of the three differences are 1 / -37.5, -3.5 / -37.5 and 2.5 / -37.5. They are
  // distinct, so swapped parents or weights would show.
  const double p1 = -12.0, p2 = -11.0, p3 = -14.5, P = p1 + p2 + p3;
  RMCluster::cross3p(parents[0], parents[1], parents[2], p1, p2, p3, out);
  const std::vector<double> x = out.GeteCoords(), a = parents[0].GeteCoords(),
                            b = parents[1].GeteCoords(), c = parents[2].GeteCoords();
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double expected = (a[j] + b[j] + c[j]) / 3 + (p2 - p1) / P * (a[j] - b[j]) +
                            (p3 - p2) / P * (b[j] - c[j]) + (p1 - p3) / P * (c[j] - a[j]);
    EXPECT_NEAR(x[j], expected, 1e-12);
  }
}

TEST_F(RigidOperators, Cross5pWithoutStepIsTheBaseInsideA) {
  RMCluster out;
  // The fifth parent is the base of the step, while the energy comes from the first: -10, not -14.
  // A zero factor adds nothing, hence the exact comparison.
  RMCluster::cross5p(parents[0], parents[1], parents[2], parents[3], parents[4], 0.0, out);
  EXPECT_EQ(out.GeteCoords(), parents[4].GeteCoords());
  EXPECT_EQ(out.GetEnergy(), parents[0].GetEnergy());
  // Opposite pairs cancel for any factor.
  RMCluster::cross5p(parents[1], parents[2], parents[1], parents[2], parents[3], 0.83, out);
  for (std::size_t j = 0; j < out.GeteCoords().size(); ++j) {
    EXPECT_NEAR(out.GeteCoords()[j], parents[3].GeteCoords()[j], 1e-14);
  }
  // And the general step.
  RMCluster::cross5p(parents[0], parents[1], parents[2], parents[3], parents[4], 0.4, out);
  const std::vector<double> x = out.GeteCoords();
  for (std::size_t j = 0; j < x.size(); ++j) {
    EXPECT_NEAR(x[j],
                parents[4].GeteCoords()[j] +
                    0.4 * (parents[0].GeteCoords()[j] + parents[1].GeteCoords()[j] -
                           parents[2].GeteCoords()[j] - parents[3].GeteCoords()[j]),
                1e-12);
  }
}

TEST_F(RigidOperators, AnglesAreNeverWrapped) {
  RMCluster out;
  RMCluster big = parents[0];
  std::vector<double> x = big.GeteCoords();
  // With factor 1 the result is twice big minus parents[1], so about 2000 and -4000. Angles
  // brought back into one turn of radians would miss both bounds below.
  x[0] = 1000.0;
  x[1] = -2000.0;
  big.SeteCoordsArray(x.data());
  RMCluster::cross5p(big, big, parents[1], parents[1], parents[1], 1.0, out);
  EXPECT_GT(out.GeteCoords()[0], 100.0);
  EXPECT_LT(out.GeteCoords()[1], -100.0);
}

TEST_F(RigidOperators, RandomWithoutEdgePutsEveryCentreAtTheOrigin) {
  RMCluster c = parents[0];
  // A zero edge leaves the centres no room, but the angles are still drawn.
  RMCluster::random(c, 0.0);
  EXPECT_EQ(c.GetEnergy(), parents[0].GetEnergy());
  const std::vector<double> x = c.GeteCoords();
  for (std::size_t m = 0; m < 4; ++m) {
    for (int k = 3; k < 6; ++k) EXPECT_EQ(x[6 * m + k], 0.0);
    EXPECT_GT(std::fabs(x[6 * m]) + std::fabs(x[6 * m + 1]) + std::fabs(x[6 * m + 2]), 0.0);
  }
}

TEST_F(RigidOperators, PerturbationShiftsOneValueOnly) {
  RMCluster c = parents[0];
  RMCluster::perturbation(c, 2, 4, 0.5);
  std::vector<double> expected = parents[0].GeteCoords();
  expected[6 * 2 + 4] += 0.5;
  EXPECT_EQ(c.GeteCoords(), expected);
  // Coordinates outside 0 to 5 and molecules outside the cluster must be ignored. Taken as plain
  // offsets, k = -1 and k = 6 would hit values 11 and 18, which belong to the neighbouring
  // molecules.
  for (int k : {-1, 6}) RMCluster::perturbation(c, 2, k, 0.5);
  RMCluster::perturbation(c, 9, 0, 0.5);
  EXPECT_EQ(c.GeteCoords(), expected);
}

TEST_F(RigidOperators, ParentsOfDifferentSizesEndTheRun) {
  // Two molecules against the parents' four. The message lists the sizes in argument order, so the
  // 2 shows the position of the odd parent.
  const RMCluster small = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "* 5\n");
  RMCluster out;
  EXPECT_ERROR_EXIT(RMCluster::cross3p(parents[0], small, parents[1], 1, 1, 1, out),
                    "Error occurs: Invalid cross3p operation: nrms = \\(4, 2, 4\\)\\.");
  EXPECT_ERROR_EXIT(
      RMCluster::cross5p(parents[0], parents[1], parents[2], small, parents[3], 0.5, out),
      "Error occurs: Invalid cross5p operation: nrms = \\(4, 4, 4, 2, 4\\)\\.");
}

}  // namespace
}  // namespace melliflux
