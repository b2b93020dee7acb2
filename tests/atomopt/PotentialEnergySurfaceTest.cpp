/*
 * Exercises the relaxation and the energy wrappers of PotentialEnergySurface on a 13-atom
 * Lennard-Jones field read from a generated parameter file, and on lambda-based fields whose
 * landscape is known beforehand. LocalOptimization overwrites the start coordinates with the
 * relaxed ones and gives the energy twice, as return value and through its last argument. The
 * recurring check is that this energy equals, without tolerance, what the force field gives at the
 * returned coordinates.
 */
#include "PotentialEnergySurface.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ForceFieldLennardJones.h"
#include "FunctionForceField.h"
#include "LennardJonesFixtures.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using test::Icosahedron13;
using test::kLJ13Minimum;
using test::LennardJonesFile;

double Norm(const std::vector<double>& v) {
  double s = 0.0;
  for (const double c : v) s += c * c;
  return std::sqrt(s);
}

using test::FunctionForceField;

// Energy 1 at the start point and 5 everywhere else, with a gradient that
// promises descent along the first coordinate: every line-search trial is
// rejected. Starts put that coordinate at 0, where even the line search's
// smallest step (1e-20) still leaves the start point.
FunctionForceField::Function NoStepAccepted(const std::vector<double>& start) {
  // The start is captured by value, so relaxing the caller's vector in place does not move the
  // point that has energy 1.
  return [start](const std::vector<double>& x, std::vector<double>& g) {
    g[0] = 1.0;
    return x == start ? 1.0 : 5.0;
  };
}

TEST(PotentialEnergySurface, RelaxesTheIcosahedronToThePublishedLJ13Minimum) {
  test::TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  // At radius 1.2 neighbours are 1.2 or about 1.26 apart, both beyond the Lennard-Jones pair
  // minimum of about 1.12, so the cluster has to shrink to reach its minimum.
  std::vector<double> x = Icosahedron13(1.2);
  double energy = 0.0;
  const double returned = PotentialEnergySurface::LocalOptimization(x, lj, energy);
  EXPECT_EQ(returned, energy);
  EXPECT_NEAR(energy, kLJ13Minimum, 1e-6);
  EXPECT_EQ(energy, lj.Energy(x));
  std::vector<double> g;
  lj.EnergyGrad(x, g);
  EXPECT_LT(Norm(g), 1e-4);
}

TEST(PotentialEnergySurface, EnergyAndGradientFormsAgree) {
  test::TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  const std::vector<double> x = Icosahedron13(1.1);
  std::vector<double> g;
  const double e = PotentialEnergySurface::EnergyGrad(x, lj, g);
  // Filled with -1 so that a component the pointer form leaves unwritten differs from g.
  std::vector<double> ga(x.size(), -1.0);
  EXPECT_EQ(PotentialEnergySurface::EnergyGrad(x.data(), lj, ga.data()), e);
  EXPECT_EQ(ga, g);
  EXPECT_EQ(PotentialEnergySurface::Energy(x, lj), e);
}

TEST(PotentialEnergySurface, FailingLineSearchLeavesEnergyOfTheReturnedPoint) {
  // The leading 0 matters: 0 - 1e-20 is a different double, while 0.5 - 1e-20 rounds back to 0.5
  // and would count as the start point.
  const std::vector<double> start = {0.0, -0.5, 0.0, 0.0, 0.5, 0.0};
  const FunctionForceField ff(2, NoStepAccepted(start));
  std::vector<double> x = start;
  double energy = 0.0;
  // A result of 5 would be the energy of a rejected trial paired with the restored start
  // coordinates.
  EXPECT_EQ(PotentialEnergySurface::LocalOptimization(x, ff, energy), 1.0);
  EXPECT_EQ(energy, 1.0);
  EXPECT_EQ(x, start);
  EXPECT_EQ(ff.Energy(x), energy);
}

// From random starts, some of which stop on a failed line search, the
// energy handed back is always that of the coordinates handed back.
TEST(PotentialEnergySurface, ReturnedEnergyIsThatOfTheReturnedPointFromRandomStarts) {
  test::TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  const unsigned seed = 13u;
  rng.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int k = 0; k < 200; ++k) {
    std::vector<double> x(39);
    // Coordinates fall in [-1.5, 1.5), so atoms may start very close together, where the energy is
    // steep.
    for (double& c : x) c = (rand01() - 0.5) * 3.0;
    double energy = 0.0;
    PotentialEnergySurface::LocalOptimization(x, lj, energy);
    ASSERT_EQ(energy, lj.Energy(x)) << "start " << k;
  }
}

TEST(PotentialEnergySurface, MinimumOfAHarmonicWellIsFound) {
  // E = sum (x_i - c_i)^2: the minimum is c with energy 0.
  const std::vector<double> c = {1.0, -2.0, 0.5, 3.0, 0.0, -1.5};
  const FunctionForceField ff(2, [c](const std::vector<double>& x, std::vector<double>& g) {
    double e = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      e += (x[i] - c[i]) * (x[i] - c[i]);
      g[i] = 2.0 * (x[i] - c[i]);
    }
    return e;
  });
  std::vector<double> x(6, 0.0);
  // Set below the well's floor of 0, so an energy that is never written fails the check.
  double energy = -1.0;
  PotentialEnergySurface::LocalOptimization(x, ff, energy);
  EXPECT_NEAR(energy, 0.0, 1e-10);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c[i], 1e-5);
}

TEST(PotentialEnergySurface, ParallelRelaxationsMatchSerialOnes) {
  test::TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  constexpr int kStarts = 8;
  std::vector<std::vector<double>> serial(kStarts), parallel(kStarts);
  for (int k = 0; k < kStarts; ++k) {
    // Radii run from 1.0 to 1.35 and the centre shifts by up to 0.7, so no two starts are alike.
    serial[k] = Icosahedron13(1.0 + 0.05 * k);
    serial[k][0] += 0.1 * k;  // move the centre atom off its site
    parallel[k] = serial[k];
  }
  std::vector<double> es(kStarts), ep(kStarts);
  for (int k = 0; k < kStarts; ++k) PotentialEnergySurface::LocalOptimization(serial[k], lj, es[k]);
#pragma omp parallel for num_threads(2) schedule(static)
  // Each iteration writes only its own parallel[k] and ep[k], while both threads share lj. Working
  // data kept in shared state would show up as a difference from the serial results.
  for (int k = 0; k < kStarts; ++k) {
    PotentialEnergySurface::LocalOptimization(parallel[k], lj, ep[k]);
  }
  EXPECT_EQ(es, ep);
  EXPECT_EQ(serial, parallel);
}

TEST(PotentialEnergySurface, ForceFieldOfAnotherSizeStopsTheRun) {
  const FunctionForceField three(3, [](const std::vector<double>&, std::vector<double>&) {
    return 0.0;
  });
  std::vector<double> four(12, 0.0);
  // Ten coordinates are not a whole number of atoms. Integer division makes 10 / 3 = 3, which is
  // why the message below reads 3 against 3; comparing atom counts alone would accept this vector.
  std::vector<double> notWhole(10, 0.0);
  double e = 0.0;
  EXPECT_ERROR_EXIT(PotentialEnergySurface::LocalOptimization(four, three, e),
                    "Error occurs: The number of force field parameters \\(3\\) and the cluster "
                    "to be optimized \\(4\\) are not consistent!\n");
  EXPECT_ERROR_EXIT(PotentialEnergySurface::LocalOptimization(notWhole, three, e),
                    "Error occurs: The number of force field parameters \\(3\\) and the cluster "
                    "to be optimized \\(3\\) are not consistent!\n");
}

}  // namespace
}  // namespace melliflux
