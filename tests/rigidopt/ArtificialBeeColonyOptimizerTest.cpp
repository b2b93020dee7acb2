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
  // n relaxed dimers: the seed and n - 1 random ones, as a search starts.
  std::vector<RMCluster> Relaxed(int n) const {
    std::vector<RMCluster> population(static_cast<std::size_t>(n), dimer);
    for (int i = 1; i < n; ++i) RMCluster::random(population[i], 4.0);
    for (RMCluster& c : population) c.LocalOptimization();
    return population;
  }
  TempDir dir;
  RMCluster dimer;
};

using Steps = ArtificialBeeColonyOptimizer::Steps;
using Search = ArtificialBeeColonyOptimizer::Search;

TEST_F(RigidAbc, TheFirstPopulationKeepsTheSeedFirstAndRandomizesTheOthers) {
  Search abc;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Run(Param(6, 0), dimer, best, minima);
  testing::internal::GetCapturedStdout();
  RMCluster seed = dimer;
  seed.LocalOptimization();
  ASSERT_EQ(abc.population.size(), 6u);
  EXPECT_EQ(abc.population[0].GeteCoords(), seed.GeteCoords());
  for (int i = 1; i < 6; ++i) EXPECT_NE(abc.population[i].GeteCoords(), seed.GeteCoords());
  EXPECT_EQ(best.GetEnergy(), seed.GetEnergy());
}

TEST_F(RigidAbc, ScoutRenewsANeverImprovedNectarFirstAfterTheLimit) {
  Steps abc;
  const ABCparam p = Param(3, 1, 2);
  std::vector<RMCluster> population = Relaxed(3);
  abc.success.assign(3, 0);
  EXPECT_EQ(abc.ScoutBeeSearch(population, p, 2), 0);
  EXPECT_EQ(abc.ScoutBeeSearch(population, p, 3), 3);
  EXPECT_EQ(abc.success, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(abc.ScoutBeeSearch(population, p, 5), 0);
}

TEST_F(RigidAbc, EmployedAndOnlookerBeesOnlyEverLowerTheirNectars) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    Steps abc;
    const ABCparam p = Param(6);
    std::vector<RMCluster> population = Relaxed(6);
    abc.success.assign(6, 0);
    std::vector<double> before;
    for (const RMCluster& c : population) before.push_back(c.GetEnergy());
    const int byEM = abc.EmployedBeeSearch(population, p);
    int improved = 0;
    for (int i = 0; i < 6; ++i) {
      EXPECT_LE(population[i].GetEnergy(), before[i] + 1e-12);
      improved += abc.success[i];
    }
    EXPECT_EQ(improved, byEM);
    // The best cluster is a copy, as in the run: onlookers replace nectars
    // while others read it.
    const RMCluster best = population[0];
    const int byOL = abc.OnlookBeeSearch(population, best, p);
    EXPECT_GE(byOL, 0);
    EXPECT_LE(byOL, 6);
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST_F(RigidAbc, SingleNectarRecombinesWithItself) {
  Steps abc;
  const ABCparam p = Param(1);
  std::vector<RMCluster> population = Relaxed(1);
  abc.success.assign(1, 0);
  EXPECT_EQ(abc.EmployedBeeSearch(population, p), 0);
  const RMCluster best = population[0];
  EXPECT_EQ(abc.OnlookBeeSearch(population, best, p), 0);
}

TEST_F(RigidAbc, BrokenNectarsAreRepairedFromTheTemplate) {
  std::vector<RMCluster> population = {
      WithEnergy(-1.0), WithEnergy(std::numeric_limits<double>::quiet_NaN()), WithEnergy(-2e10)};
  EXPECT_EQ(RigidSearch::Repair(population, dimer, 4.0), 2);
  EXPECT_EQ(population[0].GetEnergy(), -1.0);
  for (const RMCluster& c : population) {
    EXPECT_TRUE(std::isfinite(c.GetEnergy()));
    EXPECT_LE(std::fabs(c.GetEnergy()), 1e10);
  }
}

TEST_F(RigidAbc, AHopelessTemplateEndsTheRunInsteadOfLoopingForEver) {
  // Two ions at the origin whatever the draw: every arrangement is broken.
  const RMCluster ions =
      LoadCluster(dir, {{"na.xyz", test::kSodium}, {"cl.xyz", test::kChloride}}, {1, 1}, "* 0\n");
  std::vector<RMCluster> population = {ions};
  population[0].SetEnergy(std::numeric_limits<double>::infinity());
  EXPECT_ERROR_EXIT(
      RigidSearch::Repair(population, ions, 1e-300),
      "Error occurs: Cannot repair a broken cluster: 1000 random arrangements with the "
      "amplitude 0\\.000000 all gave an energy that is not finite or beyond 1e10\\.");
}

// A complete search of the TIP4P dimer reaches its global minimum, with one
// and with two threads, prints one row per generation and leaves the best
// cluster in the "-OPT" files.
TEST_F(RigidAbc, OptimizationFindsTheWaterDimerMinimum) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    Search abc;
    RMCluster best;
    std::vector<RMCluster> minima;
    testing::internal::CaptureStdout();
    abc.Run(Param(8, 15, 3, 4.0), dimer, best, minima);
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
  Search abc;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Run(Param(4, 2), stacked, best, minima);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::isfinite(best.GetEnergy()));
  for (const RMCluster& c : minima) EXPECT_TRUE(std::isfinite(c.GetEnergy()));
}

// A relaxed population of dimers whose stored energies all read -1: every
// relaxed trial (near the dimer minimum, -26.09) beats every nectar as the
// snapshot holds it, however many bees pick the same nectar.
std::vector<RMCluster> HighRecords(Steps& abc, const std::vector<RMCluster>& relaxed) {
  abc.success.assign(relaxed.size(), 0);
  std::vector<RMCluster> population = relaxed;
  for (RMCluster& c : population) c.SetEnergy(-1.0);
  return population;
}

// Every onlooker that beats the snapshot of its nectar counts, and adds to
// that nectar's mark, also when an earlier onlooker of the phase already
// replaced the nectar by a cluster just as low (the second would lose
// against the live nectar, never against the snapshot).
TEST_F(RigidAbc, OnlookersCountEverySuccessAgainstTheSnapshot) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    Steps abc;
    const ABCparam p = Param(8);
    std::vector<RMCluster> population = HighRecords(abc, Relaxed(8));
    const RMCluster best = population[0];  // a copy, as in the run
    const int byOL = abc.OnlookBeeSearch(population, best, p);
    EXPECT_EQ(byOL, 8);
    int marks = 0;
    for (int i = 0; i < 8; ++i) {
      marks += abc.success[i];
      // A nectar no onlooker picked keeps its record.
      EXPECT_TRUE(abc.success[i] > 0 ? population[i].GetEnergy() < -20.0
                                     : population[i].GetEnergy() == -1.0);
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
  Steps abc;
  const ABCparam p = Param(6);
  std::vector<RMCluster> snap = HighRecords(abc, Relaxed(6));
  for (int i = 0; i < 6; ++i) snap[i].SetEnergy(-1.0 - i);  // unequal weights
  std::vector<RMCluster> population = snap;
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
  EXPECT_EQ(abc.EmployedBeeSearch(population, p), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(population[i].GeteCoords(), expected[i].GeteCoords()) << "nectar " << i;
  }
  omp_set_num_threads(omp_get_num_procs());
}

// With two nectars each employed bee's three parents are the other nectar:
// the trial is that nectar's pose, which its relaxation keeps.
TEST_F(RigidAbc, AnEmployedBeesPartnerIsNeverItsOwnNectar) {
  Steps abc;
  const ABCparam p = Param(2);
  for (int round = 0; round < 5; ++round) {
    const std::vector<RMCluster> snap = HighRecords(abc, Relaxed(2));
    std::vector<RMCluster> population = snap;
    ASSERT_NE(snap[0].GeteCoords(), snap[1].GeteCoords());
    EXPECT_EQ(abc.EmployedBeeSearch(population, p), 2);
    for (int i = 0; i < 2; ++i) {
      const std::vector<double> got = population[i].GeteCoords();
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
  Search abc;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Run(Param(6, 10, 3, 5.0), row, best, minima);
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
  Search abc;
  abc.redeployAfter = 3;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  abc.Run(Param(4, 10, 100), minimum, best, minima);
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
