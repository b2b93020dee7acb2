#include "ClusterMoves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ForceFieldLennardJones.h"
#include "LennardJonesFixtures.h"
#include "PotentialEnergySurface.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::kLJ13Minimum;
using test::LennardJonesFile;

// The relaxed LJ13 icosahedron: centre first, then the 12 vertices.
std::vector<double> RelaxedIcosahedron(const ForceFieldLennardJones& lj) {
  std::vector<double> x = test::Icosahedron13(1.1);
  double e = 0.0;
  PotentialEnergySurface::LocalOptimization(x, lj, e);
  return x;
}

double Distance(const std::vector<double>& x, int i, int j) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * i + k] - x[3 * j + k]) * (x[3 * i + k] - x[3 * j + k]);
  return std::sqrt(s);
}

double Radius(const std::vector<double>& x, int atom, const double centre[3]) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * atom + k] - centre[k]) * (x[3 * atom + k] - centre[k]);
  return std::sqrt(s);
}

class ClusterMovesTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  ForceFieldLennardJones lj_{LennardJonesFile(dir_, 13)};
  std::vector<double> ico_ = RelaxedIcosahedron(lj_);
};

TEST_F(ClusterMovesTest, NeighbourDistanceOfTheIcosahedronIsItsCentreToVertexDistance) {
  const double centre[3] = {0, 0, 0};
  // The vertices are 5% farther from each other than from the centre.
  EXPECT_NEAR(ClusterMoves::NeighbourDistance(ico_), Radius(ico_, 1, centre), 1e-9);
  EXPECT_EQ(ClusterMoves::NeighbourDistance({1, 2, 3}), 0.0);
  EXPECT_NEAR(ClusterMoves::NeighbourDistance({0, 0, 0, 0, 0, 2.5}), 2.5, 1e-12);
}

TEST_F(ClusterMovesTest, CoordinationCountsTheNeighboursOfCentreAndVertices) {
  const double d = ClusterMoves::NeighbourDistance(ico_);
  const std::vector<int> c = ClusterMoves::Coordination(ico_, 1.3 * d);
  EXPECT_EQ(c[0], 12);
  for (int i = 1; i < 13; ++i) EXPECT_EQ(c[i], 6) << "vertex " << i;
}

// An atom pulled off the icosahedron is the least bound; the best vacant
// hollow is the place it left, so one relocation and a relaxation give back
// the published minimum.
TEST_F(ClusterMovesTest, RelocationPutsAStrayAtomBackIntoTheVacancy) {
  const double d = ClusterMoves::NeighbourDistance(ico_);
  for (const int stray : {1, 7, 12}) {
    std::vector<double> x = ico_;
    for (int k = 0; k < 3; ++k) x[3 * stray + k] *= 4.0;
    ClusterMoves::RelocateSurfaceAtoms(x, 1, d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[3 * stray + k], ico_[3 * stray + k], 0.1 * d);
    double e = 0.0;
    PotentialEnergySurface::LocalOptimization(x, lj_, e);
    EXPECT_NEAR(e, kLJ13Minimum, 1e-5) << "stray atom " << stray;
  }
}

TEST_F(ClusterMovesTest, RelocatedAtomsLandOnFreeHollowsAndTheRestStay) {
  const double d = ClusterMoves::NeighbourDistance(ico_);
  std::vector<double> x = ico_;
  ClusterMoves::RelocateSurfaceAtoms(x, 3, d);
  int moved = 0;
  for (int i = 0; i < 13; ++i) {
    bool same = true;
    for (int k = 0; k < 3; ++k) same = same && x[3 * i + k] == ico_[3 * i + k];
    if (same) continue;
    ++moved;
    EXPECT_NE(i, 0) << "the centre is the best bound atom";
    double nearest = 1e9;
    for (int j = 0; j < 13; ++j) {
      if (j == i) continue;
      nearest = std::min(nearest, Distance(x, i, j));
    }
    EXPECT_GT(nearest, 0.79 * d) << "atom " << i;
    EXPECT_LT(nearest, 1.3 * d) << "atom " << i;
  }
  EXPECT_LE(moved, 3);
}

TEST_F(ClusterMovesTest, TooSmallStructuresAndNoDistanceAreLeftAlone) {
  for (const std::vector<double>& x0 :
       {std::vector<double>{}, std::vector<double>{0, 0, 0},
        std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}}) {
    std::vector<double> x = x0;
    ClusterMoves::RelocateSurfaceAtoms(x, 2, 1.0);
    EXPECT_EQ(x, x0);
  }
  std::vector<double> x = ico_;
  ClusterMoves::RelocateSurfaceAtoms(x, 2, 0.0);
  EXPECT_EQ(x, ico_);
}

TEST_F(ClusterMovesTest, InteriorMovePutsALeastBoundAtomNearTheCentre) {
  const double d = ClusterMoves::NeighbourDistance(ico_);
  std::vector<double> x = ico_;
  for (int k = 0; k < 3; ++k) x[3 * 5 + k] *= 3.0;  // atom 5 is now the least bound
  double centre[3] = {0, 0, 0};
  for (int i = 0; i < 13; ++i) {
    for (int k = 0; k < 3; ++k) centre[k] += x[3 * i + k] / 13;
  }
  ClusterMoves::MoveSurfaceAtomInside(x, d, 0.5 * d);
  EXPECT_LE(Radius(x, 5, centre), 0.5 * d + 1e-12);
  for (int i = 0; i < 13; ++i) {
    if (i == 5) continue;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(x[3 * i + k], ico_[3 * i + k]);
  }
}

TEST_F(ClusterMovesTest, DisplacementMovesTheCountedAtomsWithinTheStep) {
  for (const int count : {0, 1, 4, 13, 50}) {
    std::vector<double> x = ico_;
    ClusterMoves::DisplaceAtoms(x, count, 0.25);
    int moved = 0;
    for (int i = 0; i < 13; ++i) {
      bool same = true;
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(std::fabs(x[3 * i + k] - ico_[3 * i + k]), 0.25);
        same = same && x[3 * i + k] == ico_[3 * i + k];
      }
      if (!same) ++moved;
    }
    EXPECT_EQ(moved, std::min(count, 13)) << "count " << count;
  }
}

// Against a plain pair-by-pair sum and central differences, on sizes that
// fill the vector lanes exactly and leave partial lanes, and with two atoms
// on top of each other (no pull between them, and nothing not finite).
TEST(ClusterMovesCompaction, AddsTheWeightedDistanceSumAndItsGradient) {
  const double w = 0.37;
  for (const int n : {1, 2, 4, 5, 9, 38}) {
    SCOPED_TRACE("N=" + std::to_string(n));
    std::vector<double> x;
    for (int k = 0; k < 3 * n; ++k) x.push_back(std::sin(1.7 * k + 0.3) * 1.5);
    if (n >= 4) {
      for (int k = 0; k < 3; ++k) x[9 + k] = x[k];  // atom 3 on atom 0
    }
    std::vector<double> g(x.size(), 1.0);
    const double e = ClusterMoves::AddCompaction(x, w, g);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        sum += Distance(x, i, j);
      }
    }
    EXPECT_NEAR(e, w * sum, 1e-12 * std::max(1.0, w * sum));
    const double h = 1e-6;
    for (std::size_t k = 0; k < x.size(); ++k) {
      ASSERT_TRUE(std::isfinite(g[k]));
      // Moving atom 0 or 3 alone meets the kink of r at zero: only the
      // other atoms' coordinates have a derivative there.
      if (n >= 4 && (k < 3 || (k >= 9 && k < 12))) continue;
      std::vector<double> up = x, down = x, scratch(x.size(), 0.0);
      up[k] += h;
      down[k] -= h;
      const double numeric = (ClusterMoves::AddCompaction(up, w, scratch) -
                              ClusterMoves::AddCompaction(down, w, scratch)) /
                             (2 * h);
      // g started at 1: the call adds its gradient to what is there.
      EXPECT_NEAR(g[k] - 1.0, numeric, 1e-6) << "coordinate " << k;
    }
  }
}

}  // namespace
}  // namespace melliflux
