#include "FunnelSearchOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BeeColony.h"
#include "RigidMoves.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

void FunnelSearchOptimizer::Rules::Move(RMCluster& c, const FunnelWalkState& s,
                                        const std::vector<RMCluster>& snap, int i) {
  const int n = c.GetNRigidMolecules();
  const double u = rand01();
  if (u < Psplice && snap.size() > 1) {
    const int other = randnotn(0, static_cast<int>(snap.size()), i);
    RigidMoves::Splice(c, snap[static_cast<std::size_t>(other)]);
  } else if (u < Psplice + Prelocate) {
    const int most = std::max(1, static_cast<int>(std::lround(RelocateShare * n)));
    RigidMoves::RelocateLeastBound(c, 1 + static_cast<int>(rand01() * most), s.distance,
                                   RelocateTries);
  } else if (u < Psplice + Prelocate + Pturn) {
    RigidMoves::TurnMolecules(c, 1 + static_cast<int>(rand01() * TurnMost));
  } else if (u < Psplice + Prelocate + Pturn + Ploop &&
             !RigidMoves::ReverseLoop(c, s.distance).empty()) {
    // Reversed; molecules that form no loop (ions, say) are shaken instead.
  } else {
    RigidMoves::Shake(c, Step * s.distance, MaxAngle);
  }
}

void FunnelSearchOptimizer::Rules::Restart(RMCluster& c, double amplitude,
                                           const FunnelWalkState& s) {
  RenewUntilSound(c, amplitude, [&s](RMCluster& r) { Relax(r, s); });
}

double FunnelSearchOptimizer::WalkTemperature(const RMCluster& c, double d) {
  if (!(d > 0.0) || !(c.GetEnergy() < 0.0)) return 0.0;
  const int bonds = RigidMoves::Bonds(c, d);
  return bonds > 0 ? Temperature * (-c.GetEnergy() / bonds) : 0.0;
}

void FunnelSearchOptimizer::StartWalk() {
  const RMCluster& best = *std::min_element(
      population.begin(), population.end(),
      [](const RMCluster& a, const RMCluster& b) { return a.GetEnergy() < b.GetEnergy(); });
  const double d = RigidMoves::NeighbourDistance(best);
  walk.Start(population, d, 0.0, WalkTemperature(best, d));
}

int FunnelSearchOptimizer::Optimization(const ABCparam& param, const RMCluster& initial,
                                        RMCluster& best, std::vector<RMCluster>& localMinima) {
  if (resume == nullptr) {
    Initialization(param, initial);
    LocalOptimization();
    // The walk starts from sound clusters only: a broken one (molecules on
    // top of each other) could hold an energy far below every real minimum.
    RemoveBrokenStructures(param, initial);
    StartWalk();
    archive.clear();
  }

  BeeColony::PrintRule();
  std::printf(" * Population: %d; Maximal cycles: %d\n", param.populationSize,
              param.maximalGeneration);
  std::printf(" * Funnel search: every nectar walks from minimum to minimum, mostly downhill.\n");
  std::printf(" * EM = Employed Bee; molecules moved: all displaced and turned, a hydrogen-bond\n");
  std::printf("        loop reversed, the least bound to vacant surface sites, or some turned.\n");
  std::printf(" * OL = Onlooker Bee; none: every nectar walks on its own.\n");
  std::printf(" * SC = Scout Bee; fresh start after %d generations without a new low.\n",
              Walk::Patience(param));
  BeeColony::PrintColumnTitles();

  // The walk's counters and scales go with the checkpoint.
  const auto funnel = [this](RigidCheckpoint& s) {
    s.header.search = "funnel";
    s.walk = walk.State();
  };
  int first = 0;
  if (resume == nullptr) {
    best = population[0];
    // Written at once: a run stopped from here on continues with the
    // relaxed first population.
    PublishCheckpoint(0, 0, best.GetEnergy(), best, true, funnel);
  } else {
    double bestEnergy = 0.0;
    int stagnation = 0;
    RestoreCheckpoint(*resume, initial, best, bestEnergy, stagnation);
    walk.SetState(resume->walk);
    first = resume->header.generation;
  }
  bool bestChanged = true;
  std::vector<RMCluster> sorted;
  for (int g = first; g < param.maximalGeneration; ++g) {
    const Walk::Counts counts = walk.Generation(population, param, g);
    BeeColony::EndGeneration(population, archive, sorted, g, counts.byEM, 0, counts.bySC,
                             param.savedMinima, best, bestChanged,
                             [](const RMCluster& c) { c.SaveRMCluster(tmpfn + "-OPT"); });
    PublishCheckpoint(g + 1, 0, best.GetEnergy(), best, g + 1 == param.maximalGeneration,
                      funnel);
  }
  localMinima = archive;
  BeeColony::PrintRule();
  return RunStatus::Succeed;
}

}  // namespace melliflux
