#include "FunnelSearchOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BeeColony.h"
#include "MellifluxInput.h"
#include "RigidMoves.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

// TEMPORARY: tuning from the environment while the moves are measured.
double Tune(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atof(v) : fallback;
}
struct Tuning {
  double pReloc = Tune("MF_PRELOC", 0.4);
  double pTurn = Tune("MF_PTURN", 0.3);
  double relocShare = Tune("MF_RELOC_SHARE", 0.1);
  int relocTries = static_cast<int>(Tune("MF_RELOC_TRIES", 30));
  int turnMost = static_cast<int>(Tune("MF_TURN_MOST", 3));
  int turnTries = static_cast<int>(Tune("MF_TURN_TRIES", 1));
  double step = Tune("MF_STEP", 0.15);
  double angle = Tune("MF_ANGLE", 0.5);
  double compaction = Tune("MF_COMPACTION", 0.0);
  double pGroup = Tune("MF_PGROUP", 0.0);
  int groupMost = static_cast<int>(Tune("MF_GROUP_MOST", 5));
  double pSplice = Tune("MF_PSPLICE", 0.0);
  bool settle = Tune("MF_SETTLE", 0.0) != 0.0;
  double kT = Tune("MF_KT", 0.04);
};
const Tuning& T() {
  static const Tuning t;
  return t;
}

}  // namespace

void FunnelSearchOptimizer::Rules::Move(RMCluster& c, const FunnelWalkState& s,
                                        const std::vector<RMCluster>& snap, int i) {
  const int n = c.GetNRigidMolecules();
  const double u = rand01();
  const Tuning& t = T();
  if (u < t.pSplice) {
    const int other = randnotn(0, static_cast<int>(snap.size()), i);
    RigidMoves::Splice(c, snap[static_cast<std::size_t>(other)]);
  } else if (u < t.pSplice + t.pReloc) {
    const int most = std::max(1, static_cast<int>(std::lround(t.relocShare * n)));
    RigidMoves::RelocateLeastBound(c, 1 + static_cast<int>(rand01() * most), s.distance,
                                   t.relocTries, t.settle);
  } else if (u < t.pSplice + t.pReloc + t.pTurn) {
    RigidMoves::TurnMolecules(c, 1 + static_cast<int>(rand01() * t.turnMost), t.turnTries);
  } else if (u < t.pSplice + t.pReloc + t.pTurn + t.pGroup) {
    RigidMoves::TurnGroup(c, 2 + static_cast<int>(rand01() * (t.groupMost - 1)));
  } else {
    RigidMoves::Shake(c, t.step * s.distance, t.angle);
  }
}

void FunnelSearchOptimizer::Rules::Relax(RMCluster& c, const FunnelWalkState& s) {
  c.CompactThenRelax(s.weight);
}

void FunnelSearchOptimizer::Rules::Restart(RMCluster& c, double amplitude,
                                           const FunnelWalkState& s) {
  RenewUntilSound(c, amplitude, [&s](RMCluster& r) { Relax(r, s); });
}

double FunnelSearchOptimizer::CompactionWeight(const RMCluster& c, double d) {
  if (!(d > 0.0) || !(c.GetEnergy() < 0.0)) return 0.0;
  const int bonds = RigidMoves::Bonds(c, d);
  return bonds > 0 ? T().compaction * (-c.GetEnergy() / bonds) / d : 0.0;
}

void FunnelSearchOptimizer::StartWalk() {
  const RMCluster& best = *std::min_element(
      population.begin(), population.end(),
      [](const RMCluster& a, const RMCluster& b) { return a.GetEnergy() < b.GetEnergy(); });
  const double d = RigidMoves::NeighbourDistance(best);
  const int bonds = RigidMoves::Bonds(best, d);
  const double bond = bonds > 0 && best.GetEnergy() < 0.0 ? -best.GetEnergy() / bonds : 0.0;
  walk.Start(population, d, CompactionWeight(best, d), T().kT * bond);
}

int FunnelSearchOptimizer::Optimization(const ABCparam& param, const RMCluster& initial,
                                        RMCluster& best, std::vector<RMCluster>& localMinima) {
  Initialization(param, initial);
  LocalOptimization();
  // The walk starts from sound clusters only: a broken one (molecules on
  // top of each other) could hold an energy far below every real minimum.
  RemoveBrokenStructures(param, initial);
  StartWalk();
  archive.clear();

  BeeColony::PrintRule();
  std::printf(" * Population: %d; Maximal cycles: %d\n", param.populationSize,
              param.maximalGeneration);
  std::printf(" * Funnel search: every nectar walks downhill from minimum to minimum.\n");
  std::printf(" * EM = Employed Bee; a few molecules moved: the least bound to vacant surface\n");
  std::printf("        sites, some turned in place, or all a little.\n");
  std::printf(" * OL = Onlooker Bee; none: every nectar walks on its own.\n");
  std::printf(" * SC = Scout Bee; fresh start after %d generations without improvement.\n",
              Walk::Patience(param));
  BeeColony::PrintColumnTitles();

  best = population[0];
  bool bestChanged = true;
  std::vector<RMCluster> sorted;
  for (int g = 0; g < param.maximalGeneration; ++g) {
    const Walk::Counts counts = walk.Generation(population, param, g);
    BeeColony::EndGeneration(population, archive, sorted, g, counts.byEM, 0, counts.bySC,
                             param.savedMinima, best, bestChanged,
                             [](const RMCluster& c) { c.SaveRMCluster(tmpfn + "-OPT"); });
  }
  localMinima = archive;
  BeeColony::PrintRule();
  return RunStatus::Succeed;
}

}  // namespace melliflux
