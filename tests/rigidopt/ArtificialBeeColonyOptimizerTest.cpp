// The rigid bee colony on small water clusters, whose relaxations are quick.
#include "ArtificialBeeColonyOptimizer.h"

#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MellifluxInput.h"
#include "RigidModels.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using test::LoadCluster;
using test::TempDir;

ABCparam Param(int n, int generations = 1, int limit = 4, double amplitude = 4.0) {
  ABCparam p;
  p.populationSize = n;
  p.maximalGeneration = generations;
  p.scoutLimit = limit;
  p.amplitude = amplitude;
  p.savedMinima = 10;
  return p;
}

class RigidAbc : public ::testing::Test {
 protected:
  void SetUp() override {
    rng.seed(99u);
    tmpfn = dir.File("run");
    dimer = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "* 4\n");
  }
  RMCluster WithEnergy(double e) const {
    RMCluster c = dimer;
    c.SetEnergy(e);
    return c;
  }
  TempDir dir;
  RMCluster dimer;
};

TEST_F(RigidAbc, InitializationKeepsTheSeedFirstAndRandomizesTheOthers) {
  ArtificialBeeColonyOptimizer abc;
  EXPECT_EQ(abc.Initialization(Param(6), dimer), 6);
  EXPECT_EQ(abc.population[0].GeteCoords(), dimer.GeteCoords());
  for (int i = 1; i < 6; ++i) EXPECT_NE(abc.population[i].GeteCoords(), dimer.GeteCoords());
}

TEST_F(RigidAbc, ArchiveKeepsOneClusterPerEnergyAscending) {
  ArtificialBeeColonyOptimizer abc;
  ABCparam p = Param(3);
  p.savedMinima = 3;
  EXPECT_EQ(
      abc.ExtractLocalMinima(p, {WithEnergy(-10.0), WithEnergy(-9.99), WithEnergy(-10.000004)}), 2);
  // Of energies equal within 1e-5 the lowest stays.
  EXPECT_EQ(abc.archive[0].GetEnergy(), -10.000004);
  EXPECT_EQ(abc.archive[1].GetEnergy(), -9.99);
  EXPECT_EQ(abc.ExtractLocalMinima(p, {WithEnergy(-11.0), WithEnergy(-5.0), WithEnergy(-1.0)}), 3);
  EXPECT_EQ(abc.archive[0].GetEnergy(), -11.0);
  EXPECT_EQ(abc.archive[2].GetEnergy(), -9.99);
}

TEST_F(RigidAbc, DiversityIsThePopulationStandardDeviation) {
  ArtificialBeeColonyOptimizer abc;
  abc.population = {WithEnergy(1.0), WithEnergy(3.0)};
  EXPECT_DOUBLE_EQ(abc.ComputeDiversity(), 1.0);
}

TEST_F(RigidAbc, ScoutRenewsANeverImprovedNectarFirstAfterTheLimit) {
  ArtificialBeeColonyOptimizer abc;
  const ABCparam p = Param(3, 1, 2);
  abc.Initialization(p, dimer);
  abc.LocalOptimization();
  abc.success.assign(3, 0);
  EXPECT_EQ(abc.ScoutBeeSearch(p, 2), 0);
  EXPECT_EQ(abc.ScoutBeeSearch(p, 3), 3);
  EXPECT_EQ(abc.success, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(abc.ScoutBeeSearch(p, 5), 0);
}

TEST_F(RigidAbc, EmployedAndOnlookerBeesOnlyEverLowerTheirNectars) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    ArtificialBeeColonyOptimizer abc;
    const ABCparam p = Param(6);
    abc.Initialization(p, dimer);
    abc.LocalOptimization();
    abc.success.assign(6, 0);
    std::vector<double> before;
    for (const RMCluster& c : abc.population) before.push_back(c.GetEnergy());
    const int byEM = abc.EmployedBeeSearch(p);
    int improved = 0;
    for (int i = 0; i < 6; ++i) {
      EXPECT_LE(abc.population[i].GetEnergy(), before[i] + 1e-12);
      improved += abc.success[i];
    }
    EXPECT_EQ(improved, byEM);
    const int byOL = abc.OnlookBeeSearch(p, abc.population[0]);
    EXPECT_GE(byOL, 0);
    EXPECT_LE(byOL, 6);
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST_F(RigidAbc, SingleNectarRecombinesWithItself) {
  ArtificialBeeColonyOptimizer abc;
  const ABCparam p = Param(1);
  abc.Initialization(p, dimer);
  abc.LocalOptimization();
  abc.success.assign(1, 0);
  EXPECT_EQ(abc.EmployedBeeSearch(p), 0);
  EXPECT_EQ(abc.OnlookBeeSearch(p, abc.population[0]), 0);
}

TEST_F(RigidAbc, BrokenNectarsAreRepairedFromTheTemplate) {
  ArtificialBeeColonyOptimizer abc;
  const ABCparam p = Param(3);
  abc.population = {WithEnergy(-1.0), WithEnergy(std::numeric_limits<double>::quiet_NaN()),
                    WithEnergy(-2e10)};
  abc.success = {0, 0, 0};
  EXPECT_EQ(abc.RemoveBrokenStructures(p, dimer), 2);
  EXPECT_EQ(abc.population[0].GetEnergy(), -1.0);
  for (const RMCluster& c : abc.population) {
    EXPECT_TRUE(std::isfinite(c.GetEnergy()));
    EXPECT_LE(std::fabs(c.GetEnergy()), 1e10);
  }
}

TEST_F(RigidAbc, AHopelessTemplateEndsTheRunInsteadOfLoopingForEver) {
  // Two ions at the origin whatever the draw: every arrangement is broken.
  const RMCluster ions =
      LoadCluster(dir, {{"na.xyz", test::kSodium}, {"cl.xyz", test::kChloride}}, {1, 1}, "* 0\n");
  ArtificialBeeColonyOptimizer abc;
  abc.population = {ions};
  abc.population[0].SetEnergy(std::numeric_limits<double>::infinity());
  abc.success = {0};
  EXPECT_ERROR_EXIT(
      abc.RemoveBrokenStructures(Param(1, 1, 4, 1e-300), ions),
      "Error occurs: Cannot repair a broken cluster: 1000 random arrangements with the "
      "amplitude 0\\.000000 all gave an energy that is not finite or beyond 1e10\\.");
}

// A complete search of the TIP4P dimer reaches its global minimum, with one
// and with two threads, prints one row per generation and leaves the best
// cluster in the "-OPT" files.
TEST_F(RigidAbc, OptimizationFindsTheWaterDimerMinimum) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    ArtificialBeeColonyOptimizer abc;
    RMCluster best;
    std::vector<RMCluster> minima;
    testing::internal::CaptureStdout();
    EXPECT_EQ(abc.Optimization(Param(8, 15, 3, 4.0), dimer, best, minima), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(best.GetEnergy(), -26.090439, 1e-6) << out;
    ASSERT_FALSE(minima.empty());
    EXPECT_NEAR(minima[0].GetEnergy(), best.GetEnergy(), 1e-5);
    for (std::size_t j = 1; j < minima.size(); ++j) {
      EXPECT_GT(minima[j].GetEnergy() - minima[j - 1].GetEnergy(), 1e-5);
    }
    EXPECT_EQ(out.substr(0, 83), std::string(82, '-') + "\n");
    EXPECT_NE(out.find(" * SC = Scout Bee; Random nectar; Limit = 3\n"), std::string::npos);
    EXPECT_NE(out.find("\n   15 "), std::string::npos);
    RMCluster saved;
    saved.LoadRMCluster(tmpfn + "-OPT.cluster");
    double e = 0.0;
    std::vector<double> g;
    saved.ComputEnergyGrad(e, g);
    EXPECT_NEAR(e, best.GetEnergy(), 1e-5);
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST_F(RigidAbc, ABrokenStartIsNeverTheFinalBest) {
  // Every molecule of the start on the same spot: the relaxed nectar 0 is
  // broken, and the first repaired generation must replace it.
  const RMCluster stacked =
      LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {2}, "Energy:\n0 0 0 1 1 1\n0 0 0 1 1 1\n");
  ArtificialBeeColonyOptimizer abc;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Optimization(Param(4, 2), stacked, best, minima);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::isfinite(best.GetEnergy()));
  for (const RMCluster& c : minima) EXPECT_TRUE(std::isfinite(c.GetEnergy()));
}

}  // namespace
}  // namespace melliflux
