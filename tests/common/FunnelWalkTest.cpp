// The funnel walk on a landscape of its own: a "structure" is a point on a
// line of minima whose energies the test sets, every move goes one minimum
// to the right, and a fresh start goes back to minimum 0.
#include "FunnelWalk.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

struct Spot {
  int x = 0;
  double energy = 0.0;
};

// The energy of minimum x. A failed relaxation may end anywhere, far down
// as well (molecules collapsed onto each other): beyond -1e9 here.
std::vector<double> landscape;

struct LineRules {
  static void Move(Spot& s, const FunnelWalkState& state, const std::vector<Spot>&, int) {
    s.x += static_cast<int>(state.distance);
  }
  // With stopShort, a relaxation whose minimum lies above its ceiling stops
  // on the way, at a point that is no minimum (whatever its energy), and
  // says so.
  static bool Relax(Spot& s, const FunnelWalkState&,
                    double ceiling = std::numeric_limits<double>::infinity()) {
    s.energy = landscape[static_cast<std::size_t>(s.x) % landscape.size()];
    {
      // The employed bees relax in parallel.
      const std::lock_guard<std::mutex> lock(ceilingsMutex);
      ceilings.push_back(ceiling);
    }
    if (!stopShort || s.energy <= ceiling) return true;
    s.energy = -100.0;
    return false;
  }
  static bool stopShort;
  static std::vector<double> ceilings;
  static std::mutex ceilingsMutex;
  static void Restart(Spot& s, double, const FunnelWalkState& state) {
    s.x = 0;
    Relax(s, state);
  }
  static bool Failed(const Spot& s) { return !(s.energy > -1e9); }
  static constexpr int kMinPatience = 30;
};

bool LineRules::stopShort = false;
std::vector<double> LineRules::ceilings;
std::mutex LineRules::ceilingsMutex;

using Walk = FunnelWalk<Spot, LineRules>;

ABCparam Param(int limit) {
  ABCparam p;
  p.scoutLimit = limit;
  p.amplitude = 1.0;
  return p;
}

Spot At(int x) {
  Spot s{x, 0.0};
  LineRules::Relax(s, FunnelWalkState());
  return s;
}

TEST(FunnelWalk, ANectarTakesOnlyALowerEnergyThatNoOtherNectarHolds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Spot> snap = {{0, -1.0}, {1, -3.0}, {2, -2.0}};
  struct Row {
    int nectar;
    double trial;
    bool takes;
  };
  for (const Row& r : std::vector<Row>{
           {0, -1.5, true},         // lower than its own, held by nobody
           {0, -1.0 - 5e-6, false},  // within the tolerance of its own
           {0, -0.5, false},         // higher
           {0, -3.0 + 5e-6, false},  // the energy of nectar 1
           {2, -2.5, true},
           {0, nan, false},           // failed relaxations
           {0, -1e10, false},
       }) {
    SCOPED_TRACE(r.trial);
    EXPECT_EQ(Walk().Accepts(snap, r.nectar, Spot{9, r.trial}), r.takes);
  }
}

// At a temperature a nectar also takes a higher minimum, as often as
// exp(-rise / kT) says (within a bound of four standard deviations), but
// never its own energy again nor the energy of another nectar.
TEST(FunnelWalk, AtATemperatureAHigherMinimumIsTakenWithItsBoltzmannFactor) {
  seedgenerators(5u);
  landscape.assign(1, 0.0);
  const std::vector<Spot> snap = {{0, -3.0}, {1, -1.0}};
  Walk walk;
  walk.Start(snap, 1.0, 0.0, 0.5);
  const double rise = 0.4, p = std::exp(-rise / 0.5);
  const int draws = 4000;
  int taken = 0;
  for (int k = 0; k < draws; ++k) taken += walk.Accepts(snap, 0, Spot{9, -3.0 + rise});
  std::printf("taken %d of %d, expected %.1f\n", taken, draws, p * draws);
  EXPECT_NEAR(taken, p * draws, 4.0 * std::sqrt(draws * p * (1 - p)));
  for (int k = 0; k < 100; ++k) {
    EXPECT_FALSE(walk.Accepts(snap, 0, Spot{9, -3.0 + 5e-6}));  // the same minimum
    EXPECT_FALSE(walk.Accepts(snap, 0, Spot{9, -1.0}));         // nectar 1's
  }
}

// Walks that go downhill take every step; a walk stuck from the start
// starts afresh first in generation patience + 1 (0-based), and its last
// gain moves there.
TEST(FunnelWalk, StuckNectarsStartAfreshAfterThePatience) {
  for (int threads : {1, 2}) {
    omp_set_num_threads(threads);
    // Minima 0 .. 99 fall by 1 each; minimum 100 on is a wall.
    landscape.assign(200, 1000.0);
    for (int x = 0; x < 100; ++x) landscape[static_cast<std::size_t>(x)] = -x;
    std::vector<Spot> population = {At(0), At(150)};
    Walk walk;
    walk.Start(population, 1.0, 0.25);
    const ABCparam param = Param(4);  // below the least patience
    ASSERT_EQ(Walk::Patience(param), Walk::MinPatience);
    for (int g = 0; g <= Walk::MinPatience; ++g) {
      const Walk::Counts c = walk.Generation(population, param, g);
      EXPECT_EQ(c.byEM, 1) << g;
      EXPECT_EQ(c.bySC, 0) << g;
      EXPECT_EQ(walk.State().lastGain, (std::vector<int>{g, 0}));
    }
    EXPECT_EQ(population[0].x, Walk::MinPatience + 1);
    EXPECT_EQ(population[1].x, 150);
    const Walk::Counts c = walk.Generation(population, param, Walk::MinPatience + 1);
    EXPECT_EQ(c.bySC, 1);
    EXPECT_EQ(population[1].x, 0);
    EXPECT_EQ(walk.State().lastGain[1], Walk::MinPatience + 1);
    EXPECT_EQ(walk.State().distance, 1.0);
    EXPECT_EQ(walk.State().weight, 0.25);
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A walk that only climbs (at a temperature) never gains: it starts afresh
// after the patience all the same, and its lowest energy stays its start's.
TEST(FunnelWalk, ClimbingIsNoGain) {
  seedgenerators(9u);
  landscape.assign(100, 0.0);
  for (int x = 0; x < 100; ++x) landscape[static_cast<std::size_t>(x)] = 0.01 * x;
  std::vector<Spot> population = {At(0)};
  Walk walk;
  walk.Start(population, 1.0, 0.0, 1.0);
  const ABCparam param = Param(4);
  int climbed = 0;
  for (int g = 0; g <= Walk::MinPatience; ++g) {
    climbed += walk.Generation(population, param, g).byEM;
    EXPECT_EQ(walk.State().lastGain[0], 0);
    EXPECT_EQ(walk.State().walkBest[0], 0.0);
  }
  EXPECT_GT(climbed, Walk::MinPatience / 2);
  EXPECT_EQ(walk.Generation(population, param, Walk::MinPatience + 1).bySC, 1);
  EXPECT_EQ(population[0].x, 0);
}

// A trial is relaxed against the ceiling own energy + Reach kT, and one
// whose relaxation stopped short is never taken, however low the point
// where it stopped.
TEST(FunnelWalk, ATrialLeftShortOfItsMinimumIsNeverTaken) {
  omp_set_num_threads(1);
  LineRules::stopShort = true;
  // Minimum 1 lies above nectar 0's ceiling, minimum 2 below it.
  landscape = {-1.0, 20.0, -2.0};
  std::vector<Spot> population = {At(0)};
  Walk walk;
  walk.Start(population, 1.0, 0.0, 0.5);
  LineRules::ceilings.clear();
  EXPECT_EQ(walk.Generation(population, Param(4), 0).byEM, 0);
  EXPECT_EQ(population[0].x, 0);
  EXPECT_EQ(LineRules::ceilings, (std::vector<double>{-1.0 + Walk::Reach * 0.5}));
  walk.SetState(FunnelWalkState{{0}, {-1.0}, 2.0, 0.0, 0.5});
  EXPECT_EQ(walk.Generation(population, Param(4), 1).byEM, 1);
  EXPECT_EQ(population[0].x, 2);
  LineRules::stopShort = false;
  omp_set_num_threads(omp_get_num_procs());
}

// The state set back into a new walk makes it go on exactly as the first.
TEST(FunnelWalk, AStateSetBackContinuesTheWalkExactly) {
  omp_set_num_threads(1);
  landscape.assign(50, 0.0);
  for (int x = 0; x < 50; ++x) landscape[static_cast<std::size_t>(x)] = -std::sqrt(x) + (x % 7);
  std::vector<Spot> population = {At(0), At(3), At(11)};
  Walk walk;
  walk.Start(population, 2.0, 0.0, 0.8);
  const ABCparam param = Param(35);
  for (int g = 0; g < 20; ++g) walk.Generation(population, param, g);

  Walk continued;
  continued.SetState(walk.State());
  EXPECT_EQ(continued.State(), walk.State());
  std::vector<Spot> copy = population;
  for (int g = 20; g < 80; ++g) {
    // Both draw the same random numbers (the acceptance of higher minima).
    GeneratorStates generators;
    SaveGenerators(generators);
    const Walk::Counts a = walk.Generation(population, param, g);
    RestoreGenerators(generators);
    const Walk::Counts b = continued.Generation(copy, param, g);
    EXPECT_EQ(a.byEM, b.byEM);
    EXPECT_EQ(a.bySC, b.bySC);
  }
  EXPECT_EQ(continued.State(), walk.State());
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy[i].x, population[i].x);
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
}  // namespace melliflux
