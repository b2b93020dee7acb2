// The funnel search on real clusters of every analytic force field.
#include "FunnelSearchOptimizer.h"

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "ForceFieldTable.h"
#include "TestSupport.h"
#include "forcefields/ForceFieldModels.h"

namespace melliflux {
namespace {

using test::Draw;
using test::Model;

// One model of each analytic force field, with the closest approach and the
// starting-box edge that suit its length scale.
struct Case {
  Model model;
  double spacing;
  double amplitude;
};

std::vector<Case> Cases(int n) {
  // All models draw from this one seeded source, and the entries of the braced list are evaluated
  // in order. Inserting a model in the middle therefore changes the parameters of those after it.
  Draw draw(7);
  std::vector<double> charges;
  // Charges alternate from +1: nine atoms get five positive and four negative, a net charge of +1.
  for (int i = 0; i < n; ++i) charges.push_back(i % 2 ? -1.0 : 1.0);
  return {
      {test::LennardJonesModel(draw.Many(n, 0.9, 1.1), draw.Many(n, 0.8, 1.2)), 0.9, 2.0},
      {test::CoulombLennardJonesModel(draw.Many(n, -0.2, 0.2), draw.Many(n, 0.9, 1.1),
                                      draw.Many(n, 0.8, 1.2)),
       0.9, 2.0},
      {test::MorseModel(n, 2.0, draw.Pairs(n, {{1.0, 1.0}, {6.0, 6.0}, {1.0, 1.0}})), 0.9, 2.0},
      {test::CoulombBornMayerModel(charges, draw.Pairs(n, {{1000, 1200}, {0.3, 0.32}})), 2.0,
       5.0},
      {test::CoulombMorseRepulsionModel(
           charges, draw.Pairs(n, {{0.8, 1.0}, {1.5, 1.6}, {1.9, 2.0}, {1.0, 1.2}})),
       1.5, 4.0},
      {test::GuptaModel(n, draw.Pairs(n, {{0.2, 0.21}, {1.8, 1.9}, {2.88, 2.88}, {10.2, 10.2},
                                         {4.0, 4.0}})),
       2.4, 5.0},
      {test::SuttonChenModel(n, 12, 6, draw.Pairs(n, {{0.01, 0.01}, {4.0, 4.0}, {34, 34}})),
       2.4, 5.0},
      {test::GirifalcoModel(n, 60, 19.97, 34809.0, 3.55), 9.0, 20.0},
      {test::DzugutovModel(n, {1.0, -0.3, 2.0, 1.0, 1.0, 12, 1.6, 0.1}), 0.85, 2.0},
  };
}

// Relaxes a random cluster, runs a short search from it and checks the result against properties
// that hold for any force field, since no reference minimum is at hand for these drawn parameters.
template <class FF>
void SearchIsSoundOn(const std::string& path, const Case& c, const test::TempDir& dir) {
  using Cluster = AtomCluster<FF>;
  const FF ff(path);
  Cluster seed(c.model.n);
  seed.forcefield = &ff;
  seed.coordinates = test::RandomCluster(c.model.n, c.spacing, 11);
  seed.elements.assign(c.model.n, "X");
  Cluster::loopt(seed);
  const double start = seed.energy;
  // A seed whose energy is the failure value would make the later bound on the best energy
  // meaningless, so the test stops here.
  ASSERT_LT(start, kFailureEnergy);

  // The output prefix is a global and must be set before Run, so that the files land in the
  // temporary directory; the last check looks for one of them.
  tmpfn = dir.File("funnel");
  ABCparam param;
  param.populationSize = 6;
  param.maximalGeneration = 8;
  param.scoutLimit = 3;
  param.amplitude = c.amplitude;
  param.savedMinima = 4;
  typename FunnelSearchOptimizer<Cluster>::Search search;
  Cluster best = seed;
  std::vector<Cluster> minima;
  testing::internal::CaptureStdout();
  search.Run(param, seed, best, minima);
  testing::internal::GetCapturedStdout();

  // The walk only goes down from the relaxed seed, and what it reports is
  // what the structure's energy is.
  EXPECT_LE(best.energy, start + 1e-9);
  // The energy is recomputed on a copy. The tolerance is relative above 1 in size and absolute
  // below: an energy of -50 may differ by 5e-5, one of -0.5 by 1e-6.
  Cluster check = best;
  EXPECT_NEAR(Cluster::spenergy(check), best.energy, 1e-6 * std::max(1.0, std::fabs(best.energy)));
  ASSERT_FALSE(minima.empty());
  EXPECT_NEAR(minima.front().energy, best.energy, 1e-5);
  // Saved minima must rise in energy by at least 1e-5 from one to the next, so duplicates fail;
  // the 1e-12 only allows for rounding in the subtraction.
  for (std::size_t j = 1; j < minima.size(); ++j) {
    EXPECT_GT(minima[j].energy - minima[j - 1].energy, 1e-5 - 1e-12);
  }
  EXPECT_TRUE(test::FileExists(tmpfn + "-OPT.xyz"));
}

TEST(FunnelSearch, WalksDownhillOnEveryAnalyticForceField) {
  test::TempDir dir;
  for (const Case& c : Cases(9)) {
    SCOPED_TRACE(c.model.type);
    const std::string path = dir.Write(c.model.type + ".txt", c.model.text);
    const ForceFieldEntry* entry = FindForceField(c.model.type);
    ASSERT_NE(entry, nullptr);
    VisitForceField(*entry, [&](auto tag) {
      using FF = typename decltype(tag)::type;
      // The visitor is instantiated for every type it may be handed, so the test is made at
      // compile time: a type that cannot be built from a file path alone would otherwise not
      // compile in SearchIsSoundOn.
      if constexpr (!std::is_same_v<FF, ForceFieldExternalProgram> &&
                    std::is_constructible_v<FF, const std::string&>) {
        SearchIsSoundOn<FF>(path, c, dir);
      }
    });
  }
}

}  // namespace
}  // namespace melliflux
