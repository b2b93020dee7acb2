/*
 * Supplies the moves, restarts and scales of the funnel walk. Scales measures a relaxed cluster
 * once, and the resulting distance then sizes the shakes, relocations and loop reversals in Move.
 * Move only changes the cluster; relaxing it is a separate step, which Restart includes.
 */
#include "FunnelSearchOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RigidMoves.h"
#include "tinyfun.h"

namespace melliflux {

void FunnelSearchOptimizer::Move(RMCluster& c, const FunnelWalkState& s,
                                 const std::vector<RMCluster>& snap, int i) {
  const int n = c.GetNRigidMolecules();
  // One draw picks the move: below 0.1 splice, to 0.2 relocate, to 0.3 turn, to 0.6 reverse a
  // loop, otherwise shake. With a single nectar there is no partner, so a splice draw falls
  // through to relocation.
  const double u = rand01();
  if (u < Psplice && snap.size() > 1) {
    const int other = randnotn(0, static_cast<int>(snap.size()), i);
    RigidMoves::Splice(c, snap[static_cast<std::size_t>(other)]);
  } else if (u < Psplice + Prelocate) {
    // For 25 molecules the share rounds to 3, so one to three move; for 4 it rounds to 0 and max
    // raises it to 1.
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

void FunnelSearchOptimizer::Restart(RMCluster& c, double amplitude, const FunnelWalkState& s) {
  RigidSearch::RenewUntilSound(c, amplitude, [&s](RMCluster& r) { Relax(r, s); });
}

double FunnelSearchOptimizer::WalkTemperature(const RMCluster& c, double d) {
  // The negated comparisons also turn away NaN, giving temperature 0.
  if (!(d > 0.0) || !(c.GetEnergy() < 0.0)) return 0.0;
  const int bonds = RigidMoves::Bonds(c, d);
  // An energy of -60 over 20 bonds is 3 per bond, so the temperature is 0.3.
  return bonds > 0 ? Temperature * (-c.GetEnergy() / bonds) : 0.0;
}

FunnelWalkState FunnelSearchOptimizer::Scales(const RMCluster& best) {
  FunnelWalkState s;
  s.distance = RigidMoves::NeighbourDistance(best);
  // Needs the distance set just above, which defines what counts as a bond.
  s.temperature = WalkTemperature(best, s.distance);
  return s;
}

void FunnelSearchOptimizer::PrintHeaderLines(int patience) {
  std::printf(" * Funnel search: every nectar walks from minimum to minimum, mostly downhill.\n");
  std::printf(" * EM = Employed Bee; molecules moved: all displaced and turned, a hydrogen-bond\n");
  std::printf("        loop reversed, the least bound to vacant surface sites, or some turned.\n");
  std::printf(" * OL = Onlooker Bee; none: every nectar walks on its own.\n");
  std::printf(" * SC = Scout Bee; fresh start after %d generations without a new low.\n",
              patience);
}

}  // namespace melliflux
