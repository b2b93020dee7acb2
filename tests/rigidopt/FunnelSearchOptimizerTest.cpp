// The funnel search of rigidopt on small water clusters, whose minima are
// known.
#include "FunnelSearchOptimizer.h"

#include <omp.h>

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

// The global minimum of TIP4P (H2O)8 with this program's Coulomb constant,
// the D2d cube.
constexpr double kOctamer = -305.55016142;

class RigidFunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    threads = omp_get_max_threads();
    omp_set_num_threads(1);
    tmpfn = dir.File("run");
  }
  void TearDown() override { omp_set_num_threads(threads); }
  int threads = 1;
  TempDir dir;
};

// Eight waters in a row relax to a chain far above the cube; the walks,
// started from it and from random arrangements, reach the cube, and the
// best cluster, the table and the "-OPT" file agree.
TEST_F(RigidFunnel, TheWalksReachTheOctamerCubeFromAPoorStart) {
  std::string poses = "Energy:\n";
  for (int m = 0; m < 8; ++m) poses += "0 0 0 " + std::to_string(3 * m) + " 0 0\n";
  const RMCluster row = LoadCluster(dir, {{"tip4p.xyz", test::kTip4p}}, {8}, poses);
  RMCluster start = row;
  start.LocalOptimization();
  ASSERT_GT(start.GetEnergy(), kOctamer + 50.0);

  rng.seed(7u);
  ABCparam p;
  p.populationSize = 6;
  p.maximalGeneration = 400;
  p.scoutLimit = 3;
  p.amplitude = 6.5;
  p.savedMinima = 5;
  FunnelSearchOptimizer::Search search;
  RMCluster best;
  std::vector<RMCluster> minima;
  testing::internal::CaptureStdout();
  search.Run(p, row, best, minima);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(best.GetEnergy(), kOctamer, 1e-5) << out;
  EXPECT_NE(out.find(" * SC = Scout Bee; fresh start after 400 generations without a new low.\n"),
            std::string::npos)
      << out;
  ASSERT_FALSE(minima.empty());
  EXPECT_NEAR(minima[0].GetEnergy(), best.GetEnergy(), 1e-5);
  EXPECT_NEAR(test::RecomputedEnergy(tmpfn + "-OPT.cluster"), best.GetEnergy(), 1e-5);
}

}  // namespace
}  // namespace melliflux
