/*
 * Judges clusters by their energy, replaces broken ones and checks the energies kept in a
 * checkpoint. IsBroken is the common test: Repair uses it to find nectars to renew,
 * RenewUntilSound to decide when to stop, and CheckEnergies to choose how strictly to compare.
 */
#include "RigidSearch.h"

#include <cmath>
#include <utility>

#include "RunFrame.h"
#include "RunStatus.h"

namespace melliflux {

void RigidSearch::Save(const RMCluster& best) { best.SaveRMCluster(tmpfn + "-OPT"); }

bool RigidSearch::IsBroken(const RMCluster& c) {
  const double e = c.GetEnergy();
  return !std::isfinite(e) || std::fabs(e) > 1e10;
}

void RigidSearch::GiveUpRepair(double amplitude) {
  RunStatus::ErrorTermination(
      "Cannot repair a broken cluster: %d random arrangements with the amplitude %f all gave an "
      "energy that is not finite or beyond 1e10.",
      Nrepair, amplitude);
}

int RigidSearch::Repair(std::vector<RMCluster>& population, const RMCluster& templ,
                        double amplitude) {
  int repaired = 0;
  for (RMCluster& nectar : population) {
    if (!IsBroken(nectar)) continue;
    // Each replacement starts from a new copy of templ, so nothing of the broken nectar carries
    // over.
    RMCluster c = templ;
    RenewUntilSound(c, amplitude, [](RMCluster& r) { r.LocalOptimization(); });
    nectar = std::move(c);
    ++repaired;
  }
  return repaired;
}

void RigidSearch::CheckEnergies(const CheckpointReader& r, const RigidCheckpoint& s,
                                const RMCluster& like) {
  RMCluster c = like;
  std::vector<double> gradient(s.best.x.size());
  s.CheckEnergies(r, [&](const RigidPoses& p, const char* kind, std::size_t k) {
    // c is a scratch cluster: the energy is computed from p's own poses, and SetEnergy only lets
    // IsBroken judge first the kept value, then the recomputed one. The gradient is not read.
    const double e = c.EnergyGrad(p.x.data(), gradient.data());
    // A broken cluster's energy is what its relaxation stopped at (NaN when
    // only the gradient left the numbers); it is never taken as it stands.
    c.SetEnergy(p.energy);
    const bool broken = IsBroken(c);
    c.SetEnergy(e);
    if (broken ? !IsBroken(c) : !RecomputedEnergyAgrees(p.energy, e)) {
      r.EnergyMisfit(kind, k, p.energy, e);
    }
  });
}

}  // namespace melliflux
