// The funnel walk on a landscape of its own: a "structure" is a point on a
// line of minima whose energies the test sets, every move goes one minimum
// to the right, and a fresh start goes back to minimum 0.
#include "FunnelWalk.h"

#include <omp.h>

#include <cmath>
#include <limits>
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
  static void Move(Spot& s, const FunnelWalkState& state) {
    s.x += static_cast<int>(state.distance);
  }
  static void Relax(Spot& s, const FunnelWalkState&) {
    s.energy = landscape[static_cast<std::size_t>(s.x) % landscape.size()];
  }
  static void Restart(Spot& s, double, const FunnelWalkState& state) {
    s.x = 0;
    Relax(s, state);
  }
  static bool Failed(const Spot& s) { return !(s.energy > -1e9); }
};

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
    EXPECT_EQ(Walk::Improves(snap, r.nectar, Spot{9, r.trial}), r.takes);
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
    walk.Start(2, 1.0, 0.25);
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

// The state set back into a new walk makes it go on exactly as the first.
TEST(FunnelWalk, AStateSetBackContinuesTheWalkExactly) {
  landscape.assign(50, 0.0);
  for (int x = 0; x < 50; ++x) landscape[static_cast<std::size_t>(x)] = -std::sqrt(x) + (x % 7);
  std::vector<Spot> population = {At(0), At(3), At(11)};
  Walk walk;
  walk.Start(3, 2.0, 0.0);
  const ABCparam param = Param(35);
  for (int g = 0; g < 20; ++g) walk.Generation(population, param, g);

  Walk continued;
  continued.SetState(walk.State());
  EXPECT_EQ(continued.State(), walk.State());
  std::vector<Spot> copy = population;
  for (int g = 20; g < 80; ++g) {
    const Walk::Counts a = walk.Generation(population, param, g);
    const Walk::Counts b = continued.Generation(copy, param, g);
    EXPECT_EQ(a.byEM, b.byEM);
    EXPECT_EQ(a.bySC, b.bySC);
  }
  EXPECT_EQ(continued.State(), walk.State());
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy[i].x, population[i].x);
}

}  // namespace
}  // namespace melliflux
