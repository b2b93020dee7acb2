// The rigid bee colony on small water clusters, whose relaxations are quick.
#include "ArtificialBeeColonyOptimizer.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RigidModels.h"
#include "RunFrame.h"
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
    // The best cluster is a copy, as in the run: onlookers replace nectars
    // while others read it.
    const RMCluster best = abc.population[0];
    const int byOL = abc.OnlookBeeSearch(p, best);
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
  const RMCluster best = abc.population[0];
  EXPECT_EQ(abc.OnlookBeeSearch(p, best), 0);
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
    EXPECT_NEAR(test::RecomputedEnergy(tmpfn + "-OPT.cluster"), best.GetEnergy(), 1e-5);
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

// A relaxed population of dimers whose stored energies all read -1: every
// relaxed trial (near the dimer minimum, -26.09) beats every nectar as the
// snapshot holds it, however many bees pick the same nectar.
std::vector<RMCluster> HighRecords(ArtificialBeeColonyOptimizer& abc, const ABCparam& p,
                                   const RMCluster& seed) {
  abc.Initialization(p, seed);
  abc.LocalOptimization();
  abc.success.assign(abc.population.size(), 0);
  for (RMCluster& c : abc.population) c.SetEnergy(-1.0);
  return abc.population;
}

// Every onlooker that beats the snapshot of its nectar counts, and adds to
// that nectar's mark, also when an earlier onlooker of the phase already
// replaced the nectar by a cluster just as low (the second would lose
// against the live nectar, never against the snapshot).
TEST_F(RigidAbc, OnlookersCountEverySuccessAgainstTheSnapshot) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    ArtificialBeeColonyOptimizer abc;
    const ABCparam p = Param(8);
    HighRecords(abc, p, dimer);
    const RMCluster best = abc.population[0];  // a copy, as in the run
    const int byOL = abc.OnlookBeeSearch(p, best);
    EXPECT_EQ(byOL, 8);
    int marks = 0;
    for (int i = 0; i < 8; ++i) {
      marks += abc.success[i];
      // A nectar no onlooker picked keeps its record.
      EXPECT_TRUE(abc.success[i] > 0 ? abc.population[i].GetEnergy() < -20.0
                                     : abc.population[i].GetEnergy() == -1.0);
    }
    EXPECT_EQ(marks, byOL);
  }
  omp_set_num_threads(omp_get_num_procs());
}

// The employed bees draw their parents from the snapshot of the population
// taken before the phase, never from nectars that bees of the same phase
// have already replaced; replayed by hand with the same random numbers.
TEST_F(RigidAbc, EmployedBeesTakeTheirParentsFromTheSnapshot) {
  omp_set_num_threads(1);
  ArtificialBeeColonyOptimizer abc;
  const ABCparam p = Param(6);
  std::vector<RMCluster> snap = HighRecords(abc, p, dimer);
  for (int i = 0; i < 6; ++i) snap[i].SetEnergy(-1.0 - i);  // unequal weights
  abc.population = snap;
  GeneratorStates states;
  SaveGenerators(states);
  std::vector<RMCluster> expected = snap;
  for (int i = 0; i < 6; ++i) {
    const int k1 = randnotn(0, 6, i), k2 = randnotn(0, 6, i), k3 = randnotn(0, 6, i);
    RMCluster trial;
    RMCluster::cross3p(snap[k1], snap[k2], snap[k3], snap[k1].GetEnergy(), snap[k2].GetEnergy(),
                       snap[k3].GetEnergy(), trial);
    trial.LocalOptimization();
    if (trial < snap[i]) expected[i] = trial;
  }
  RestoreGenerators(states);
  EXPECT_EQ(abc.EmployedBeeSearch(p), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(abc.population[i].GeteCoords(), expected[i].GeteCoords()) << "nectar " << i;
  }
  omp_set_num_threads(omp_get_num_procs());
}

// With two nectars each employed bee's three parents are the other nectar:
// the trial is that nectar's pose, which its relaxation keeps.
TEST_F(RigidAbc, AnEmployedBeesPartnerIsNeverItsOwnNectar) {
  ArtificialBeeColonyOptimizer abc;
  const ABCparam p = Param(2);
  for (int round = 0; round < 5; ++round) {
    const std::vector<RMCluster> snap = HighRecords(abc, p, dimer);
    ASSERT_NE(snap[0].GeteCoords(), snap[1].GeteCoords());
    EXPECT_EQ(abc.EmployedBeeSearch(p), 2);
    for (int i = 0; i < 2; ++i) {
      const std::vector<double> got = abc.population[i].GeteCoords();
      const std::vector<double> other = snap[1 - i].GeteCoords();
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], other[k], 1e-6) << i;
    }
  }
}

// A search whose start relaxes to a poor minimum (four waters in a row,
// -49.98 kJ/mol; the cyclic tetramer lies at -116.60) must end far below
// it, with the table, the best cluster and its "-OPT" file agreeing.
TEST_F(RigidAbc, ASearchFromAPoorStartImprovesItsBest) {
  const RMCluster row = LoadCluster(
      dir, {{"tip4p.xyz", test::kTip4p}}, {4},
      "Energy:\n0 0 0 0 0 0\n0 0 0 3 0 0\n0 0 0 6 0 0\n0 0 0 9 0 0\n");
  RMCluster start = row;
  start.LocalOptimization();
  ASSERT_GT(start.GetEnergy(), -51.0);
  ArtificialBeeColonyOptimizer abc;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Optimization(Param(6, 10, 3, 5.0), row, best, minima);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(best.GetEnergy(), -90.0) << out;
  double lowest = 0.0;
  for (const std::string& line : test::Lines(out)) {
    double g, diversity, maxE, minE;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &g, &diversity, &maxE, &minE) == 4) {
      lowest = std::min(lowest, minE);
    }
  }
  EXPECT_NEAR(best.GetEnergy(), lowest, 1e-5);
  EXPECT_NEAR(test::RecomputedEnergy(tmpfn + "-OPT.cluster"), best.GetEnergy(), 1e-5);
}

// Started at the dimer's global minimum the best never changes, so the
// colony is redeployed each time the stagnation count passes the limit:
// after rows 4 and 8 with a limit of 3.
TEST_F(RigidAbc, TheColonyIsRedeployedWhenItsStagnationPassesTheLimit) {
  RMCluster minimum = dimer;
  do {
    RMCluster::random(minimum, 4.0);
    minimum.LocalOptimization();
  } while (!(minimum.GetEnergy() < -26.0904));
  ArtificialBeeColonyOptimizer abc;
  abc.redeployAfter = 3;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Optimization(Param(4, 10, 100), minimum, best, minima);
  const std::vector<std::string> lines = test::Lines(testing::internal::GetCapturedStdout());
  std::vector<int> after;  // the row each redeployment line follows
  int row = 0;
  for (const std::string& line : lines) {
    int g = 0;
    double d = 0.0;
    if (std::sscanf(line.c_str(), "%d %lf", &g, &d) == 2) row = g;
    if (line.find("... Redeploy ...") != std::string::npos) {
      after.push_back(row);
      char expected[128];
      std::snprintf(expected, sizeof expected, "%5s %15s %15.8f %15s %23s", "**", "optE = ",
                    best.GetEnergy(), " ", "... Redeploy ...");
      EXPECT_EQ(line, expected);
    }
  }
  EXPECT_EQ(after, (std::vector<int>{4, 8}));
  // The redeployed colony grows around the best: nectar 0 is the best itself.
  EXPECT_NEAR(abc.population[0].GetEnergy(), best.GetEnergy(), 1e-5);
}

}  // namespace
}  // namespace melliflux
