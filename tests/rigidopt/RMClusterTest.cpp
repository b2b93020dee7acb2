#include "RMCluster.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PoseRotation.h"
#include "RigidModels.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using test::LoadCluster;
using test::TempDir;

constexpr double kTwoPi = 6.283185307179586;

// Poses on a grid of spacing 5 Å, so that no two molecules touch, with
// angles drawn far outside [0, 2 pi) in both directions.
std::string GridPoses(int n, unsigned seed) {
  rng.seed(seed);
  std::string text = "Energy: 0\n";
  for (int i = 0; i < n; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "%.10f %.10f %.10f %.10f %.10f %.10f\n",
                  (rand01() - 0.5) * 200 * kTwoPi, (rand01() - 0.5) * 200 * kTwoPi,
                  (rand01() - 0.5) * 200 * kTwoPi, 5.0 * (i % 3) + rand01(),
                  5.0 * (i / 3 % 3) + rand01(), 5.0 * (i / 9) + rand01());
    text += line;
  }
  return text;
}

double Energy(const RMCluster& c, const std::vector<double>& x, std::vector<double>& g) {
  g.assign(x.size(), 0.0);
  return c.EnergyGrad(x.data(), g.data());
}

// The analytic gradient against central differences, molecule by molecule
// and coordinate by coordinate.
void CheckGradient(const RMCluster& c) {
  const std::vector<double> x = c.GeteCoords();
  std::vector<double> g, unused;
  Energy(c, x, g);
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double h = 1e-6;
    std::vector<double> plus = x, minus = x;
    plus[j] += h;
    minus[j] -= h;
    const double numeric = (Energy(c, plus, unused) - Energy(c, minus, unused)) / (2 * h);
    EXPECT_NEAR(g[j], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
        << "molecule " << j / 6 << " coordinate " << j % 6;
  }
}

TEST(RMCluster, GradientMatchesCentralDifferencesForEveryKindOfMolecule) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> all = {
      {"co2.xyz", test::kLinear}, {"planar.xyz", test::kPlanar}, {"pyramid.xyz", test::kPyramid},
      {"na.xyz", test::kSodium},  {"cl.xyz", test::kChloride},   {"tip4p.xyz", test::kTip4p}};
  const std::vector<int> counts = {2, 2, 2, 1, 1, 3};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RMCluster c = LoadCluster(dir, all, counts, GridPoses(11, seed));
    ASSERT_EQ(c.GetNRigidMolecules(), 11);
    CheckGradient(c);
  }
  // Each kind alone with itself.
  for (const auto& molecule : all) {
    SCOPED_TRACE(molecule.first);
    CheckGradient(LoadCluster(dir, {molecule}, {3}, GridPoses(3, 7)));
  }
}

// The energy and gradient of the cluster as a plain double loop over pairs
// of molecules and their sites, from each molecule's own site parameters,
// laboratory coordinates and derivative blocks through the model's pair
// function: the reference that the cluster's vectorised evaluation (its
// site table, its rows over later molecules, its chain rule) is held to.
double ReferenceEnergyGrad(const RMCluster& c, std::vector<double>& grad) {
  const std::vector<RigidMolecule>& mols = c.GetRigidMolecules();
  const std::size_t n = mols.size();
  std::vector<std::vector<double>> lab(n), deriv(n);
  for (std::size_t i = 0; i < n; ++i) mols[i].GetLabQuantity(lab[i], deriv[i]);
  grad.assign(6 * n, 0.0);
  double energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      for (int a = 0; a < mols[i].GetNAtoms(); ++a) {
        for (int b = 0; b < mols[j].GetNAtoms(); ++b) {
          const SitePairModel::Pair pair =
              SitePairModel::Mix(SitePairModel::Factors(mols[i].GetSiteParameters()[a]),
                                 SitePairModel::Factors(mols[j].GetSiteParameters()[b]));
          double d[3], r2 = 0.0;
          for (int t = 0; t < 3; ++t) {
            d[t] = lab[i][3 * a + t] - lab[j][3 * b + t];
            r2 += d[t] * d[t];
          }
          double slope = 0.0;
          energy += SitePairModel::EnergySlope(pair, r2, slope);
          const double* da = &deriv[i][18 * a];
          const double* db = &deriv[j][18 * b];
          for (int k = 0; k < 6; ++k) {
            grad[6 * i + k] += slope * (d[0] * da[k] + d[1] * da[6 + k] + d[2] * da[12 + k]);
            grad[6 * j + k] -= slope * (d[0] * db[k] + d[1] * db[6 + k] + d[2] * db[12 + k]);
          }
        }
      }
    }
  }
  return energy;
}

// The cluster's evaluation against the plain loop, for clusters of several
// kinds of molecule (distinct parameters per site catch a site or molecule
// taken for another) in several orders.
TEST(RMCluster, EvaluationAgreesWithThePairReference) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"tip4p.xyz", test::kTip4p}, {"pyramid.xyz", test::kPyramid}, {"na.xyz", test::kSodium},
      {"co2.xyz", test::kLinear},  {"planar.xyz", test::kPlanar},   {"cl.xyz", test::kChloride}};
  struct Case {
    std::vector<int> kinds, counts;
    int molecules;
  };
  for (const Case& k : std::vector<Case>{
           {{0, 1, 2}, {4, 2, 1}, 7}, {{2, 3, 4, 5}, {1, 2, 3, 1}, 7}, {{5, 0}, {2, 9}, 11}}) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int kind : k.kinds) files.push_back(kinds[kind]);
    const RMCluster c = LoadCluster(dir, files, k.counts, GridPoses(k.molecules, 11));
    std::vector<double> refGrad;
    const double reference = ReferenceEnergyGrad(c, refGrad);
    RMCluster copy = c;
    double e = 0.0;
    std::vector<double> g;
    copy.ComputEnergyGrad(e, g);
    EXPECT_NEAR(e, reference, 1e-10 * std::fabs(reference));
    EXPECT_EQ(copy.GetEnergy(), e);
    ASSERT_EQ(g.size(), refGrad.size());
    for (std::size_t j = 0; j < g.size(); ++j) EXPECT_NEAR(g[j], refGrad[j], 1e-9) << j;
  }
}

// The energy depends on the sites' distances only: moving or turning the
// whole cluster, or swapping two molecules of one kind, leaves it as it is,
// and the forces on the molecules add up to zero.
TEST(RMCluster, EnergyIsInvariantUnderMovesOfTheWholeCluster) {
  TempDir dir;
  RMCluster c = LoadCluster(dir,
                            {{"tip4p.xyz", test::kTip4p},
                             {"pyramid.xyz", test::kPyramid},
                             {"na.xyz", test::kSodium},
                             {"cl.xyz", test::kChloride}},
                            {3, 2, 1, 1}, "* 6.0\n");
  rng.seed(17u);
  do {
    RMCluster::random(c, 6.0);
    c.LocalOptimization();
  } while (!(c.GetEnergy() < -50.0));
  // Off the minimum, where the forces are not zero one by one.
  std::vector<double> x = c.GeteCoords();
  for (std::size_t j = 0; j < x.size(); ++j) x[j] += 0.05 * std::sin(3.0 * j);
  std::vector<double> g;
  const double e0 = Energy(c, x, g);
  const double tolerance = 1e-10 * std::fabs(e0);

  double net[3] = {0.0, 0.0, 0.0}, largest = 0.0;
  for (std::size_t m = 0; m < x.size() / 6; ++m) {
    for (int a = 0; a < 3; ++a) {
      net[a] += g[6 * m + 3 + a];
      largest = std::max(largest, std::fabs(g[6 * m + 3 + a]));
    }
  }
  ASSERT_GT(largest, 1.0);
  for (double f : net) EXPECT_NEAR(f, 0.0, 1e-10 * largest);

  std::vector<double> moved = x, unused;
  for (std::size_t m = 0; m < x.size() / 6; ++m) {
    moved[6 * m + 3] += 17.5;
    moved[6 * m + 4] -= 3.25;
    moved[6 * m + 5] += 0.125;
  }
  EXPECT_NEAR(Energy(c, moved, unused), e0, tolerance) << "moved";

  // Turned about the origin by R: every centre turns, and every molecule's
  // orientation is R after its own.
  const double angles[3] = {0.7, 2.1, -1.3};
  double R[9];
  PoseRotation(angles).Matrix(R);
  std::vector<double> turned = x;
  for (std::size_t m = 0; m < x.size() / 6; ++m) {
    double* pose = &turned[6 * m];
    double own[9], product[9];
    PoseRotation(pose).Matrix(own);
    const double* centre = &x[6 * m + 3];
    for (int i = 0; i < 3; ++i) {
      const double* row = &R[3 * i];
      pose[3 + i] = row[0] * centre[0] + row[1] * centre[1] + row[2] * centre[2];
      for (int j = 0; j < 3; ++j) {
        product[3 * i + j] = row[0] * own[j] + row[1] * own[3 + j] + row[2] * own[6 + j];
      }
    }
    PoseRotation::Angles(product, pose);
  }
  EXPECT_NEAR(Energy(c, turned, unused), e0, tolerance) << "turned";

  // Waters 0 and 2, the two pyramids 3 and 4.
  std::vector<double> swapped = x;
  for (int k = 0; k < 6; ++k) {
    std::swap(swapped[k], swapped[12 + k]);
    std::swap(swapped[18 + k], swapped[24 + k]);
  }
  EXPECT_NEAR(Energy(c, swapped, unused), e0, tolerance) << "swapped";
}

TEST(RMCluster, IonPairFollowsTheMixingRulesAndTheCoulombConstant) {
  TempDir dir;
  const RMCluster c = LoadCluster(dir, {{"na.xyz", test::kSodium}, {"cl.xyz", test::kChloride}},
                                  {1, 1}, "Energy:\n0 0 0 0 0 0\n1 2 3 3 0 0\n");
  const double sigma = (3.330 + 4.417) / 2, eps = std::sqrt(0.0116 * 0.4937), r = 3.0;
  const double expected =
      4 * eps * (std::pow(sigma / r, 12) - std::pow(sigma / r, 6)) - 1389.5064000000002 / r;
  RMCluster copy = c;
  double e = 0.0;
  std::vector<double> g;
  copy.ComputEnergyGrad(e, g);
  EXPECT_NEAR(e, expected, 1e-10);
  EXPECT_EQ(SitePairModel::kCoulomb, 332.1 * 4.184);
  // Along x only, equal and opposite; the angles of point sites do nothing.
  EXPECT_NEAR(g[3], -g[9], 1e-12);
  for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11}) EXPECT_EQ(g[k], 0.0) << k;
}

// The TIP4P water dimer: the lowest of many relaxations from random
// arrangements is its global minimum, -26.090439 kJ/mol. (Recomputed
// independently from the sites' laboratory coordinates, and a stationary
// point to a gradient of 1e-11. The value -26.0913 sometimes quoted for this
// model lies 0.0009 kJ/mol lower and is not reached from 3000 starts.)
TEST(RMCluster, Tip4pWaterDimerGlobalMinimum) {
  TempDir dir;
  RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "* 4.0\n");
  rng.seed(2024u);
  double lowest = 0.0;
  for (int start = 0; start < 60; ++start) {
    RMCluster::random(c, 4.0);
    c.LocalOptimization();
    if (std::isfinite(c.GetEnergy())) lowest = std::min(lowest, c.GetEnergy());
  }
  EXPECT_NEAR(lowest, -26.090439, 1e-6);
}

TEST(RMCluster, RelaxedEnergyBelongsToTheStoredGeometry) {
  TempDir dir;
  RMCluster c =
      LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}, {"na.xyz", test::kSodium}}, {5, 1}, "* 6.0\n");
  rng.seed(5u);
  for (int start = 0; start < 10; ++start) {
    RMCluster::random(c, 6.0);
    c.LocalOptimization();
    const double stored = c.GetEnergy();
    RMCluster again = c;
    double e = 0.0;
    std::vector<double> g;
    again.ComputEnergyGrad(e, g);
    if (std::isnan(stored)) {
      EXPECT_TRUE(std::isnan(e));
    } else {
      EXPECT_EQ(e, stored);
    }
  }
}

// A search's relaxation against a ceiling: the full relaxation's minimum
// when it lies below the ceiling (or the ceiling is infinite, to the bit),
// else a stop on the way that says so and still holds one point and its
// energy, above the ceiling.
TEST(RMCluster, RelaxationAgainstACeilingStopsOnlyAboveIt) {
  TempDir dir;
  RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {6}, "* 5.0\n");
  rng.seed(8u);
  int stopped = 0;
  for (int start = 0; start < 12; ++start) {
    RMCluster::random(c, 5.0);
    RMCluster full = c;
    full.LocalOptimization();
    RMCluster same = c;
    EXPECT_TRUE(same.RelaxUnlessAbove(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(same.GetEnergy(), full.GetEnergy());
    if (!std::isfinite(full.GetEnergy())) continue;

    RMCluster below = c;
    EXPECT_TRUE(below.RelaxUnlessAbove(full.GetEnergy() + 1e-3));
    EXPECT_NEAR(below.GetEnergy(), full.GetEnergy(), 1e-7);

    RMCluster above = c;
    const double ceiling = full.GetEnergy() - 5.0;
    if (!above.RelaxUnlessAbove(ceiling)) {
      ++stopped;
      EXPECT_GT(above.GetEnergy(), ceiling + RMCluster::kLooseSlack);
      RMCluster again = above;
      double e = 0.0;
      std::vector<double> g;
      again.ComputEnergyGrad(e, g);
      EXPECT_EQ(e, above.GetEnergy());
    }
  }
  EXPECT_GT(stopped, 6);
}

// Starts with sites almost on top of each other: the minimizer may give up
// on such a wall, and the cluster must still hold one point and its energy.
TEST(RMCluster, RelaxationFromAlmostTouchingSitesKeepsGeometryAndEnergyTogether) {
  TempDir dir;
  for (const char* gap : {"1e-3", "1e-5", "0.05", "0.3"}) {
    SCOPED_TRACE(gap);
    RMCluster c = LoadCluster(
        dir, {{"tip4p.xyz", test::kTip4p}, {"na.xyz", test::kSodium}}, {2, 1},
        std::string("Energy:\n0.3 1.2 -0.4 0 0 0\n2 1 0.5 3 0 0\n0 0 0 ") + gap + " 0 0\n");
    c.LocalOptimization();
    RMCluster again = c;
    double e = 0.0;
    std::vector<double> g;
    again.ComputEnergyGrad(e, g);
    EXPECT_EQ(e, c.GetEnergy());
  }
}

TEST(RMCluster, OneMoleculeHasNoEnergyAndDoesNotMove) {
  TempDir dir;
  RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {1}, "Energy:\n1 2 3 4 5 6\n");
  const std::vector<double> before = c.GeteCoords();
  double e = 1.0;
  std::vector<double> g;
  c.ComputEnergyGrad(e, g);
  EXPECT_EQ(e, 0.0);
  EXPECT_EQ(g, std::vector<double>(6, 0.0));
  c.LocalOptimization();
  EXPECT_EQ(c.GetEnergy(), 0.0);
  EXPECT_EQ(c.GeteCoords(), before);
}

// The trigonometric mutation of molecules that do not interact (energies
// 0, weights summing to 0) gives NaN poses: their relaxation is a failure
// at once, not a walk of NaN coordinates to the iteration bound.
TEST(RMCluster, ANaNPoseFailsItsRelaxationAtOnce) {
  TempDir dir;
  RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {1}, "Energy:\n1 2 3 4 5 6\n");
  RMCluster::cross3p(c, c, c, 0.0, 0.0, 0.0, c);
  c.LocalOptimization();
  EXPECT_FALSE(std::isfinite(c.GetEnergy()));
}

TEST(RMCluster, SitesOnTopOfEachOtherGiveANonFiniteEnergyWithoutError) {
  TempDir dir;
  RMCluster c =
      LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "Energy:\n0 0 0 1 1 1\n0 0 0 1 1 1\n");
  double e = 0.0;
  std::vector<double> g;
  c.ComputEnergyGrad(e, g);
  EXPECT_FALSE(std::isfinite(e));
}

TEST(RMCluster, RandomStartPutsCentresInTheCube) {
  TempDir dir;
  const RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {50}, "  *  10 \n");
  EXPECT_EQ(c.GetEnergy(), 0.0);
  for (const RigidMolecule& m : c.GetRigidMolecules()) {
    const ExtCoord& e = m.ExternalCoordinates();
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(e[k], 0.0);
      EXPECT_LT(e[k], 6.283185307);
      EXPECT_GE(e[3 + k], 0.0);
      EXPECT_LT(e[3 + k], 10.0);
    }
  }
}

TEST(RMCluster, ComparisonsUseTheEnergyTolerance) {
  RMCluster a, b;
  a.SetEnergy(-1.0);
  b.SetEnergy(-1.0 + 5e-6);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  b.SetEnergy(-1.0 + 2e-5);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
}

TEST(RMCluster, WritesItsThreeFilesAndReadsTheClusterFileBack) {
  TempDir dir;
  const std::string water = dir.Write("w.xyz", test::kTip4p);
  const std::string ion = dir.Write("Q.xyz", "1\nion\nQ 0 0 0\nion\n1 0.1 3\n");
  dir.Write("c.cluster", "2\n" + water + " 2\n" + ion + " 1\nEnergy:\n" +
                             "0 0 0 0 0 0\n3.14159265 0 0 0 0 3.5\n0 0 0 3 0 0\n");
  RMCluster c;
  c.LoadRMCluster(dir.File("c.cluster"));
  c.SetEnergy(-12.5);
  c.SaveRMCluster(dir.File("out"));

  char name[512];
  std::snprintf(name, sizeof name, "%-30s%15d\n", water.c_str(), 2);
  std::string expected = "2\n" + std::string(name);
  std::snprintf(name, sizeof name, "%-30s%15d\n", ion.c_str(), 1);
  expected += name;
  expected +=
      "Energy:    -12.50000000\n"
      "     0.00000000      0.00000000      0.00000000      0.00000000      0.00000000      "
      "0.00000000\n"
      "     3.14159265      0.00000000      0.00000000      0.00000000      0.00000000      "
      "3.50000000\n"
      "     0.00000000      0.00000000      0.00000000      3.00000000      0.00000000      "
      "0.00000000\n";
  EXPECT_EQ(test::ReadFile(dir.File("out.cluster")), expected);

  const std::string xyz = test::ReadFile(dir.File("out.xyz"));
  EXPECT_EQ(xyz.substr(0, xyz.find('\n', xyz.find('\n') + 1) + 1), "9\nEnergy:    -12.50000000\n");
  EXPECT_NE(xyz.find("\n    q      0.00000000      0.00000000     -0.18044114\n"),
            std::string::npos)
      << xyz;
  EXPECT_NE(xyz.find("\n    Q      3.00000000      0.00000000      0.00000000\n"),
            std::string::npos);
  const std::string gjf = test::ReadFile(dir.File("out.gjf"));
  EXPECT_EQ(gjf.substr(0, 47), "#B3LYP/TZVP OPT FREQ\n\nEnergy:    -12.50000000\n\n");
  EXPECT_EQ(gjf.substr(47, 4), "0 1\n");
  // Two molecules of three atoms and the ion: the charge sites "q" are left
  // out, the upper-case Q is not.
  int lines = 0;
  for (char ch : gjf.substr(51)) lines += ch == '\n';
  EXPECT_EQ(lines, 7 + 2);
  EXPECT_EQ(gjf.find(" q "), std::string::npos);
  EXPECT_NE(gjf.find("    Q      3.00000000"), std::string::npos);
  // Each atom line ends in its line feed; two more close the job.
  EXPECT_EQ(gjf.substr(gjf.size() - 4), "0\n\n\n");

  RMCluster back;
  back.LoadRMCluster(dir.File("out.cluster"));
  EXPECT_EQ(back.GetComponents(), c.GetComponents());
  EXPECT_EQ(back.GetEnergy(), 0.0);
  const std::vector<double> x0 = c.GeteCoords(), x1 = back.GeteCoords();
  ASSERT_EQ(x0.size(), x1.size());
  for (std::size_t j = 0; j < x0.size(); ++j) EXPECT_NEAR(x0[j], x1[j], 5e-9);
}

TEST(RMCluster, ARelaxedClusterReadBackHasTheSameEnergy) {
  TempDir dir;
  RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {4}, "* 5\n");
  c.LocalOptimization();
  c.SaveAsCluster(dir.File("r.cluster"));
  RMCluster back;
  back.LoadRMCluster(dir.File("r.cluster"));
  double e = 0.0;
  std::vector<double> g;
  back.ComputEnergyGrad(e, g);
  EXPECT_NEAR(e, c.GetEnergy(), 1e-5);
}

struct BadCluster {
  std::string text;  // "W" stands for the path of a valid water file
  std::string message;
};

TEST(RMClusterDeathTest, EveryMalformedClusterFileHasItsMessage) {
  TempDir dir;
  const std::string w = dir.Write("w.xyz", test::kTip4p);
  const std::string comp = "Correct example: \" tip4p\\.xyz  12 \"\\.";
  const std::string pose = "Correct example: \" 5\\.9 1\\.2 4\\.5 15\\.7 19\\.4 15\\.57 \"\\.";
  const std::vector<BadCluster> cases = {
      {"", "Incorrect file \\[ .* \\] format near: \"  \"\\. Correct example: \" 13 \""},
      {"1 2\n", "near: \" 1 2 \"\\. Correct example: \" 13 \""},
      {"1\r\nW 2\r\n* 3\r\n", "near: \" 1\r \""},
      {"0\n", "Invalid number of components \\(0\\): A positive integer is required\\."},
      {"2147483647\nW 1\n", "near: \"  \"\\. " + comp},
      {"1\nW\n", "near: \" [^\"]*w\\.xyz \"\\. " + comp},
      {"1\nmy water.xyz 2\n", comp},
      {"1\nW 0\n", "Invalid component number \\(0\\): A positive integer is required\\."},
      {"1\nW -4\n", "Invalid component number \\(-4\\)"},
      {"1\nW 99999999999\n", comp},
      {"2\nW 2147483647\nW 2147483647\n",
       "Too many molecules \\(2147483647\\) in \\[ .* \\]: at most 10000 molecules are "
       "supported\\."},
      {"2\nW 6000\nW 6000\n", "Too many molecules \\(12000\\)"},
      {"1\nW 2\nEnergy:\n0 0 0 0 0 0\n", "near: \"  \"\\. " + pose},
      {"1\nW 1\nEnergy:\n0 0 0 0 0\n", "near: \" 0 0 0 0 0 \"\\. " + pose},
      {"1\nW 1\nEnergy:\n0 0 0 0 0 x\n", pose},
      {"1\nW 1\nEnergy:\n0 0 0 0 0 1e999\n", pose},
      {"1\nW 1\n* 1e999\n", "near: \" \\* 1e999 \"\\. Correct example: \" \\* 10\\.0 \"\\."},
      {"1\nnone.xyz 1\n* 1\n",
       "Fail to open file \\[ none\\.xyz \\] to load internal coordinates\\."},
  };
  for (const BadCluster& c : cases) {
    std::string text = c.text;
    for (std::size_t at; (at = text.find("W ")) != std::string::npos;) text.replace(at, 1, w);
    if (text == "1\nW\n") text = "1\n" + w + "\n";
    SCOPED_TRACE(text);
    const std::string path = dir.Write("bad.cluster", text);
    RMCluster cluster;
    EXPECT_ERROR_EXIT(cluster.LoadRMCluster(path), "Error occurs: [^\n]*" + c.message);
  }
  RMCluster cluster;
  EXPECT_ERROR_EXIT(
      cluster.LoadRMCluster(dir.File("nothing.cluster")),
      "Fail to open file \\[ .*nothing\\.cluster \\] to load Rigid molecular cluster\\.");
}

TEST(RMClusterDeathTest, TooManySitesEndTheRun) {
  TempDir dir;
  std::string big = "20\nbig\n";
  for (int i = 0; i < 20; ++i) big += "C " + std::to_string(i) + " 0 0\n";
  big += "ff\n";
  for (int i = 0; i < 20; ++i) big += "0 0.1 3\n";
  const std::string m = dir.Write("big.xyz", big);
  const std::string path = dir.Write("big.cluster", "1\n" + m + " 9000\n* 10\n");
  RMCluster cluster;
  EXPECT_ERROR_EXIT(
      cluster.LoadRMCluster(path),
      "Too many atoms \\(180000\\) in the cluster of \\[ .* \\]: at most 100000 atoms "
      "are supported\\.");
}

TEST(RMClusterDeathTest, SavingWhereNoFileCanBeMadeEndsTheRun) {
  TempDir dir;
  const RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "* 4\n");
  const std::string base = dir.File("missing/dir/best");
  EXPECT_ERROR_EXIT(
      c.SaveRMCluster(base),
      "Cannot open file \\[ .*missing/dir/best\\.cluster \\] for saving the cluster\\.");
  EXPECT_ERROR_EXIT(c.SaveAsXYZ(base + ".xyz"), "Cannot open file \\[ .*best\\.xyz \\] for saving");
  EXPECT_ERROR_EXIT(c.SaveAsGJF(base + ".gjf"), "Cannot open file \\[ .*best\\.gjf \\] for saving");
}

TEST(RMClusterDeathTest, SavingOnAFullDiskSaysTheWriteFailed) {
  // The file size limit stands in for a full disk: the file opens, its
  // write fails. Each of the three files says "Cannot write", and no part of
  // it stays. (The limit leaves room for the error block that the test
  // reads back from a file.)
  TempDir dir;
  const RMCluster c = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {20}, "* 12\n");
  const std::string base = dir.File("full");
  const auto full = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  EXPECT_ERROR_EXIT({ full(); c.SaveAsCluster(base + ".cluster"); },
                    "Cannot write file \\[ .*full\\.cluster \\] for saving the cluster\\.");
  EXPECT_ERROR_EXIT({ full(); c.SaveAsXYZ(base + ".xyz"); },
                    "Cannot write file \\[ .*full\\.xyz \\] for saving the cluster\\.");
  EXPECT_ERROR_EXIT({ full(); c.SaveAsGJF(base + ".gjf"); },
                    "Cannot write file \\[ .*full\\.gjf \\] for saving the cluster\\.");
  EXPECT_TRUE(dir.Entries().count("tip4p.xyz"));
  for (const std::string& entry : dir.Entries()) EXPECT_EQ(entry.rfind("full", 0), std::string::npos) << entry;
}

}  // namespace
}  // namespace melliflux
