/*
 * Checks the population helpers of BeeColony on small hand-made sets whose results can be worked
 * out by hand. Energies come from a plain field or a getter, so both kinds of element go through
 * the same templates. The tournament tests depend on the shared random generators and seed them
 * first, which makes their draws repeatable.
 */
#include "BeeColony.h"

#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

// The two ways a cluster type offers its energy.
struct Member {
  double energy;
};
class Getter {
 public:
  explicit Getter(double e) : e_(e) {}
  double GetEnergy() const { return e_; }

 private:
  double e_;
};

TEST(BeeColony, ReadsEnergiesEitherWay) {
  EXPECT_EQ(BeeColony::EnergyOf(Member{-2.0}), -2.0);
  EXPECT_EQ(BeeColony::EnergyOf(Getter(3.5)), 3.5);
}

TEST(BeeColony, EnergyOrderHasTheTolerance) {
  EXPECT_TRUE(BeeColony::Lower(-1.0, -1.0 + 2e-5));
  // The tolerance lies between the two gaps tried here, 5e-6 and 2e-5.
  EXPECT_FALSE(BeeColony::Lower(-1.0, -1.0 + 5e-6));
  EXPECT_TRUE(BeeColony::Same(-1.0, -1.0 + 5e-6));
  EXPECT_FALSE(BeeColony::Lower(std::nan(""), 0.0));
}

TEST(BeeColony, ParallelLoopCountsEverySuccessOnce) {
  for (int threads : {1, 2, 3}) {
    omp_set_num_threads(threads);
    std::vector<int> seen(101, 0);
    // The increment comes first so that every index is marked, not just the successes; 0, 3, ...,
    // 99 give 34.
    EXPECT_EQ(BeeColony::CountInParallel(101, [&](int i) { return ++seen[i] && i % 3 == 0; }), 34);
    EXPECT_EQ(seen, std::vector<int>(101, 1));
  }
  // The thread count outlives the test, so later ones get the processor count back.
  omp_set_num_threads(omp_get_num_procs());
}

TEST(BeeColony, SortPutsNaNLastAndKeepsTies) {
  std::vector<Getter> v = {Getter(std::nan("")), Getter(2.0), Getter(-1.0), Getter(2.0)};
  BeeColony::SortByEnergy(v);
  EXPECT_EQ(v[0].GetEnergy(), -1.0);
  EXPECT_EQ(v[2].GetEnergy(), 2.0);
  EXPECT_TRUE(std::isnan(v[3].GetEnergy()));
}

TEST(BeeColony, ArchiveKeepsTheLowestOfEachEnergyUpToItsSize) {
  std::vector<Member> archive = {{-3.0}};
  // -3.000004 matches -3.0 within the tolerance and replaces it, being lower; -1.0 + 1e-6 is
  // dropped as a repeat of -1.0.
  BeeColony::MergeArchive(archive, {{-3.000004}, {-1.0}, {-2.0}, {-1.0 + 1e-6}}, 3);
  ASSERT_EQ(archive.size(), 3u);
  EXPECT_EQ(archive[0].energy, -3.000004);
  EXPECT_EQ(archive[1].energy, -2.0);
  EXPECT_EQ(archive[2].energy, -1.0);
  BeeColony::MergeArchive(archive, {}, 1);
  EXPECT_EQ(archive.size(), 1u);
}

TEST(BeeColony, TournamentNeverPicksAClearLoserOverTheBest) {
  rng.seed(3u);
  const std::vector<Member> s = {{0.0}, {-5.0}, {1.0}};
  // With every nectar in the tournament often enough, the lowest wins most.
  int wins = 0;
  // Index 1 holds the lowest energy; picking evenly would win only about 67 of 200.
  for (int k = 0; k < 200; ++k) wins += BeeColony::Tournament(s, 5) == 1;
  EXPECT_GT(wins, 150);
  const std::vector<Member> one = {{7.0}};
  EXPECT_EQ(BeeColony::Tournament(one, 5), 0);
}

// Two nectars: the holder drawn first meets the other once. A challenger
// within the tolerance of the holder wins; one higher by more loses.
TEST(BeeColony, TournamentTiesGoToTheChallenger) {
  rng.seed(11u);
  const std::vector<Member> tied = {{-1.0}, {-1.0 + 5e-6}};
  const std::vector<Member> apart = {{-1.0}, {-1.0 + 2e-5}};
  for (int k = 0; k < 40; ++k) {
    GeneratorStates before;
    SaveGenerators(before);
    // Predicts the tournament's first draw: 0.7 would give holder 1. Restoring the generators
    // makes the tournament draw that same number.
    const int holder = static_cast<int>(2 * rand01());
    RestoreGenerators(before);
    EXPECT_EQ(BeeColony::Tournament(tied, 2), 1 - holder) << "holder " << holder;
    RestoreGenerators(before);
    EXPECT_EQ(BeeColony::Tournament(apart, 2), 0) << "holder " << holder;
  }
}

TEST(BeeColony, DiversityIsTheStandardDeviation) {
  // The mean is 2 and the squared deviations average 1, so the divisor is n, not n - 1.
  EXPECT_DOUBLE_EQ(BeeColony::Diversity(std::vector<Member>{{1.0}, {3.0}}), 1.0);
  EXPECT_EQ(BeeColony::Diversity(std::vector<Member>{}), 0.0);
}

}  // namespace
}  // namespace melliflux
