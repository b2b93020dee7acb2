// The bee colony's rules, checked on a stand-in cluster type whose energy is
// simply its first coordinate, so that every acceptance is predictable.
#include "ArtificialBeeColonyOptimizer.h"

#include <omp.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

struct FakeCluster {
  double energy = kFailureEnergy;
  std::vector<double> coordinates{0.0};
  std::vector<std::string> elements;  // what a checkpoint keeps of every cluster
  int id = -1;  // which nectar a copy came from, for bookkeeping tests

  static std::mutex logLock;
  static std::vector<std::vector<int>> cross3pPartners;
  static std::vector<int> exchanged;
  static std::atomic<int> relaxations;
  static bool randFails;
  static bool exchangeImproves;

  static double spenergy(FakeCluster& c) { return c.energy = c.coordinates[0]; }
  static void loopt(FakeCluster& c) {
    ++relaxations;
    c.energy = c.coordinates[0] > kFailureEnergy ? kFailureEnergy : c.coordinates[0];
  }
  static double rand(FakeCluster& c, double s) {
    c.coordinates[0] = randFails ? 1e6 : -s * rand01();
    return spenergy(c);
  }
  static void cross3p(const FakeCluster& A, const FakeCluster& B, const FakeCluster& C,
                      FakeCluster& out, double, double, double) {
    std::lock_guard<std::mutex> g(logLock);
    cross3pPartners.push_back({A.id, B.id, C.id});
    out.coordinates[0] = (A.coordinates[0] + B.coordinates[0] + C.coordinates[0]) / 3.0;
  }
  static void cross5p(const FakeCluster&, const FakeCluster&, const FakeCluster&,
                      const FakeCluster&, const FakeCluster& base, FakeCluster& out, double) {
    out.coordinates[0] = base.coordinates[0];
  }
  static FakeCluster ExchangeUnlike(const FakeCluster& c) {
    {
      std::lock_guard<std::mutex> g(logLock);
      exchanged.push_back(c.id);
    }
    FakeCluster better = c;
    if (exchangeImproves) better.coordinates[0] -= 1.0;
    loopt(better);
    return better;
  }
  static void PopulationMap(const FakeCluster& previous, FakeCluster& out, double) {
    out.coordinates[0] = previous.coordinates[0] + 1.0;
  }
  static std::map<std::string, double> saved;
  int Save(const std::string& base) const {
    saved[base] = energy;
    return 0;
  }
};
std::mutex FakeCluster::logLock;
std::vector<std::vector<int>> FakeCluster::cross3pPartners;
std::vector<int> FakeCluster::exchanged;
std::atomic<int> FakeCluster::relaxations{0};
bool FakeCluster::randFails = false;
std::map<std::string, double> FakeCluster::saved;
bool FakeCluster::exchangeImproves = true;

using Steps = ArtificialBeeColonyOptimizer<FakeCluster>::Steps;
using Search = ArtificialBeeColonyOptimizer<FakeCluster>::Search;

FakeCluster At(double x, int id = -1) {
  FakeCluster c;
  c.coordinates[0] = x;
  c.energy = x;
  c.id = id;
  return c;
}

ABCparam Param(int n, int generations = 1, int limit = 4) {
  ABCparam p;
  p.populationSize = n;
  p.maximalGeneration = generations;
  p.scoutLimit = limit;
  p.amplitude = 1.0;
  p.savedMinima = 10;
  return p;
}

// Seeds the engine so that the next rand01() is below (or not below) 0.1,
// which decides between the onlookers and the exchange phase.
void SeedForExchange(bool exchange) {
  for (unsigned seed = 1;; ++seed) {
    rng.seed(seed);
    if ((rand01() < 0.1) == exchange) {
      rng.seed(seed);
      return;
    }
  }
}

class AbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCluster::cross3pPartners.clear();
    FakeCluster::exchanged.clear();
    FakeCluster::relaxations = 0;
    FakeCluster::randFails = false;
    FakeCluster::exchangeImproves = true;
  }
};

// The first population: the seed first, each other nectar made from the
// one before (random or mapped, half and half), every one relaxed.
TEST_F(AbcTest, TheFirstPopulationKeepsTheSeedFirst) {
  Search abc;
  FakeCluster gm;
  std::vector<FakeCluster> minima;
  testing::internal::CaptureStdout();
  abc.Run(Param(6, 0), At(-2.0, 0), gm, minima);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(abc.population.size(), 6u);
  EXPECT_EQ(abc.population[0].coordinates[0], -2.0);
  EXPECT_EQ(FakeCluster::relaxations, 6);
  EXPECT_EQ(gm.energy, -2.0);
}

TEST_F(AbcTest, SingleNectarRecombinesWithItselfAndIsNotAccepted) {
  Steps abc;
  std::vector<FakeCluster> population = {At(-1.0, 0)};
  abc.success = {0};
  EXPECT_EQ(abc.EmployedBeeSearch(population, Param(1)), 0);
  ASSERT_EQ(FakeCluster::cross3pPartners.size(), 1u);
  EXPECT_EQ(FakeCluster::cross3pPartners[0], (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(population[0].energy, -1.0);
  EXPECT_EQ(abc.success[0], 0);
}

TEST_F(AbcTest, EmployedBeeAcceptsAnImprovementAndCountsIt) {
  Steps abc;
  std::vector<FakeCluster> population = {At(5.0, 0), At(-1.0, 1), At(-2.0, 2)};
  abc.success = {0, 0, 0};
  // Any mix of -1 and -2 beats 5.0; the two others cannot improve on a mean
  // that includes 5.0 unless it draws only the low nectars.
  EXPECT_GE(abc.EmployedBeeSearch(population, Param(3)), 1);
  EXPECT_LT(population[0].energy, -0.9);
  EXPECT_EQ(abc.success[0], 1);
}

TEST_F(AbcTest, EmployedPartnersDifferFromTheirBee) {
  Steps abc;
  std::vector<FakeCluster> population = {At(0.0, 0), At(0.0, 1), At(0.0, 2)};
  abc.success = {0, 0, 0};
  ::omp_set_num_threads(1);  // bees then run in index order, so bee 0 logs first
  abc.EmployedBeeSearch(population, Param(3));
  ::omp_set_num_threads(omp_get_num_procs());
  ASSERT_EQ(FakeCluster::cross3pPartners.size(), 3u);
  for (int bee = 0; bee < 3; ++bee) {
    for (int id : FakeCluster::cross3pPartners[bee]) {
      EXPECT_TRUE(id >= 0 && id < 3 && id != bee) << "bee " << bee << " partner " << id;
    }
  }
}

TEST_F(AbcTest, OnlookerWithEqualEnergyIsNotAccepted) {
  Steps abc;
  // cross5p copies the base: around the nectar itself nothing changes, around
  // a global minimum only 5e-6 lower the energy is equal within the tolerance.
  std::vector<FakeCluster> population = {At(-1.0, 0), At(-1.0, 1), At(-1.0, 2), At(-1.0, 3)};
  abc.success = {0, 0, 0, 0};
  // One thread: which bee draws the move around the best depends on the order
  // in which threads take their numbers, and with the fixed seed so does
  // whether any bee draws it at all.
  ::omp_set_num_threads(1);
  SeedForExchange(false);
  EXPECT_EQ(abc.OnlookBeeSearch(population, At(-1.000005), Param(4)), 0);
  SeedForExchange(false);
  EXPECT_GT(abc.OnlookBeeSearch(population, At(-1.1), Param(4)), 0);
  ::omp_set_num_threads(omp_get_num_procs());
}

TEST_F(AbcTest, ExchangePhaseTreatsAtMostTheFirstFiveNectars) {
  for (const auto& [n, treated] : std::vector<std::pair<int, int>>{{8, 5}, {3, 3}}) {
    SetUp();
    Steps abc;
    std::vector<FakeCluster> population;
    for (int i = 0; i < n; ++i) population.push_back(At(0.0, i));
    abc.success.assign(n, 0);
    SeedForExchange(true);
    EXPECT_EQ(abc.OnlookBeeSearch(population, At(0.0), Param(n)), treated);
    std::set<int> ids(FakeCluster::exchanged.begin(), FakeCluster::exchanged.end());
    std::set<int> expected;
    for (int i = 0; i < treated; ++i) expected.insert(i);
    EXPECT_EQ(ids, expected) << "population " << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(abc.success[i], i < treated ? 1 : 0);
  }
}

TEST_F(AbcTest, ScoutReplacesANeverImprovedNectarFirstInGenerationFive) {
  Steps abc;
  std::vector<FakeCluster> population = {At(-1.0, 0)};
  abc.success = {0};
  for (int g = 0; g <= 4; ++g) {
    EXPECT_EQ(abc.ScoutBeeSearch(population, Param(1, 10, 4), g), 0) << g;
  }
  EXPECT_EQ(abc.ScoutBeeSearch(population, Param(1, 10, 4), 5), 1);
  EXPECT_EQ(abc.success[0], 5);
  EXPECT_EQ(population[0].id, 0);  // a copy of the nectar with fresh coordinates
}

TEST_F(AbcTest, ScoutKeepsAFailedStructureAfterTwentyTries) {
  Steps abc;
  std::vector<FakeCluster> population = {At(-1.0, 0)};
  abc.success = {0};
  FakeCluster::randFails = true;
  EXPECT_EQ(abc.ScoutBeeSearch(population, Param(1, 10, 4), 5), 1);
  EXPECT_EQ(population[0].energy, kFailureEnergy);
  EXPECT_EQ(FakeCluster::relaxations, 20);
}

TEST_F(AbcTest, StagnationRedeploysTheColonyInThe30001stGeneration) {
  const std::string saved = tmpfn;
  tmpfn = "run";
  Search abc;
  FakeCluster gm;
  std::vector<FakeCluster> minima;
  // With one nectar at the only reachable energy, nothing ever improves.
  FakeCluster::randFails = true;
  FakeCluster::exchangeImproves = false;
  ::omp_set_num_threads(1);  // 90000 short parallel regions: spare the thread start-ups
  testing::internal::CaptureStdout();
  abc.Run(Param(1, 30002, 1000000), At(-1.0, 0), gm, minima);
  const std::string out = testing::internal::GetCapturedStdout();
  ::omp_set_num_threads(omp_get_num_procs());
  tmpfn = saved;
  const std::string redeploy =
      "   **         optE =      -1.00000000                        ... Redeploy ...\n";
  const std::size_t at = out.find(redeploy);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find(redeploy, at + 1), std::string::npos);
  // The line follows the row of generation 30001.
  const std::size_t rowStart = out.rfind('\n', at - 2) + 1;
  EXPECT_EQ(out.substr(rowStart, 5), "30001");
  EXPECT_EQ(gm.energy, -1.0);
  ASSERT_EQ(minima.size(), 1u);
  // The best structure so far was saved under the run's temporary name.
  EXPECT_EQ(FakeCluster::saved.at("run-OPT"), -1.0);
  // The redeployed colony's marks stand at the generation it happened in.
  EXPECT_EQ(abc.steps.success, std::vector<int>{30000});
}

}  // namespace
}  // namespace melliflux
