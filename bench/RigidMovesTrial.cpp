// What each move of rigidopt --funnel does to a relaxed cluster: how many
// trials relax back into the same minimum, how many reach a lower one and
// how many a higher one within 6 kJ/mol, and the energy evaluations per
// relaxation. The funnel's own moves are listed with smaller and larger
// shakes beside them, for comparison.
//   rigid_moves CLUSTER [TRIALS] [SEED]
// CLUSTER is a cluster file with poses (a saved -OPT.cluster), read in a
// directory that holds its molecule files; bench/data/water20-870.cluster
// is a (H2O)20 minimum at -870.61636627 kJ/mol where earlier walks stopped,
// 2.46 kJ/mol above the lowest known:
//   cd examples/tip4p-water && ../../build/bench/rigid_moves ../../bench/data/water20-870.cluster
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FunnelSearchOptimizer.h"
#include "RMCluster.h"
#include "Relaxation.h"
#include "RigidMoves.h"
#include "tinyfun.h"

using namespace melliflux;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rigid_moves CLUSTER [TRIALS] [SEED]\n");
    return 2;
  }
  const int trials = argc > 2 ? std::atoi(argv[2]) : 300;
  seedgenerators(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u);
  RMCluster base;
  base.LoadRMCluster(argv[1]);
  base.LocalOptimization();
  const double e0 = base.GetEnergy();
  const double d = RigidMoves::NeighbourDistance(base);
  std::printf("%s: %.8f kJ/mol, neighbour distance %.4f A, %d trials per move\n", argv[1], e0, d,
              trials);

  using F = FunnelSearchOptimizer;
  const std::vector<std::pair<std::string, std::function<void(RMCluster&)>>> moves = {
      {"relocate 1 least bound",
       [&](RMCluster& c) { RigidMoves::RelocateLeastBound(c, 1, d, F::RelocateTries); }},
      {"relocate 2 least bound",
       [&](RMCluster& c) { RigidMoves::RelocateLeastBound(c, 2, d, F::RelocateTries); }},
      {"turn 1 molecule", [](RMCluster& c) { RigidMoves::TurnMolecules(c, 1); }},
      {"reverse a hydrogen-bond loop", [&](RMCluster& c) { RigidMoves::ReverseLoop(c, d); }},
      {"turn 3 molecules", [](RMCluster& c) { RigidMoves::TurnMolecules(c, 3); }},
      {"shake 0.15 d, 0.5 rad", [&](RMCluster& c) { RigidMoves::Shake(c, 0.15 * d, 0.5); }},
      {"shake 0.3 d, 1.2 rad", [&](RMCluster& c) { RigidMoves::Shake(c, 0.3 * d, 1.2); }},
      {"shake 0.3 d, 2.2 rad (funnel)",
       [&](RMCluster& c) { RigidMoves::Shake(c, F::Step * d, F::MaxAngle); }},
      {"shake 0.4 d, 1.6 rad", [&](RMCluster& c) { RigidMoves::Shake(c, 0.4 * d, 1.6); }},
      {"shake 0.5 d, 3.14 rad", [&](RMCluster& c) { RigidMoves::Shake(c, 0.5 * d, 3.14); }},
  };
  // lowest: the lowest other minimum reached, relative to the start (0: none lower).
  std::printf("%-30s %6s %6s %6s %8s %10s\n", "move", "same", "lower", "<+6", "lowest", "evals");
  for (const auto& move : moves) {
    int same = 0, lower = 0, near = 0;
    long evaluations = 0;
    double lowest = 0.0;
    for (int t = 0; t < trials; ++t) {
      RMCluster c = base;
      move.second(c);
      std::vector<double> x = c.GeteCoords();
      const double e = Relaxation::Relax(x, [&](const double* v, double* g) {
        ++evaluations;
        return c.EnergyGrad(v, g);
      });
      if (!std::isfinite(e)) continue;
      if (std::fabs(e - e0) < 1e-5) {
        ++same;
        continue;
      }
      if (e < e0) {
        ++lower;
      } else if (e < e0 + 6.0) {
        ++near;
      }
      lowest = std::min(lowest, e - e0);
    }
    std::printf("%-30s %6d %6d %6d %+8.3f %10.0f\n", move.first.c_str(), same, lower, near, lowest,
                static_cast<double>(evaluations) / trials);
  }
  return 0;
}
