#ifndef MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H
#define MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "ClusterMoves.h"

namespace melliflux {

// The funnel search (atomopt --funnel): the bee colony's population, parallel
// relaxations, archive and reports, with new candidates made near a minimum
// instead of by blending coordinates. Each nectar walks downhill on its own
// (a monotonic basin-hopping walk): its employed bee moves a few atoms of it
// (the least-bound surface atoms to the best vacant surface sites, or a small
// random displacement), relaxes and keeps the result when it is lower.
// Onlookers cut and splice two nectars. A nectar that has not improved for a
// long time starts afresh as a scout. Every relaxation runs in two phases
// (first with a weak pull of all atoms together) on an analytic force field.
template <class Cluster>
class FunnelSearchOptimizer : public ArtificialBeeColonyOptimizer<Cluster> {
  using Base = ArtificialBeeColonyOptimizer<Cluster>;

 public:
  struct Settings {
    double interiorShare = 0.4;  // employed moves that put a surface atom inside
    double surfaceShare = 0.3;   // employed moves that relocate surface atoms
    double surfaceAtoms = 0.04;  // at most this share of the atoms (at least one) per relocation
    double displaceAtoms = 1.0;  // share of atoms a displacement moves
    double step = 0.4;           // displacement along each axis, in neighbour distances
    double crossShare = 0.0;     // onlookers per nectar
    int patience = 30;           // generations without improvement before a restart
    double compaction = 0.0;     // pull of the first phase, in bond energies per neighbour distance
  };

  FunnelSearchOptimizer() {
    auto env = [](const char* name, double& v) {
      if (const char* s = std::getenv(name)) v = std::atof(s);
    };
    env("MF_SURF", settings.surfaceShare);
    env("MF_INT", settings.interiorShare);
    env("MF_SURFN", settings.surfaceAtoms);
    env("MF_DISPN", settings.displaceAtoms);
    env("MF_STEP", settings.step);
    env("MF_CROSS", settings.crossShare);
    double p = settings.patience;
    env("MF_PAT", p);
    settings.patience = static_cast<int>(p);
    env("MF_MU", settings.compaction);
  }

  int Optimization(const ABCparam& param, const Cluster& seed, Cluster& globalMinimum,
                   std::vector<Cluster>& localMinima);

  Settings settings;

 private:
  using Base::archive;
  using Base::population;

  // The length and energy scales of the moves and the compaction, taken
  // from the best relaxed structure of the first population.
  void MeasureScales();
  // Generations without improvement before a nectar starts afresh: the
  // input's scout limit, but never so short that a walk cannot get anywhere.
  int Patience(const ABCparam& param) const { return std::max(param.scoutLimit, settings.patience); }
  void Relax(Cluster& c) const { Cluster::CompactThenRelax(c, weight_); }
  void Restart(Cluster& c, double amplitude) const;
  // trial joins at nectar i when lower than the nectar and not the energy of
  // another nectar (a copy would only narrow the population).
  bool Improves(int i, const Cluster& trial) const;

  int Employed();
  int Onlookers();
  int Scouts(const ABCparam& param, int generation);

  double d_ = 0.0;
  double weight_ = 0.0;
  std::vector<int> lastGain_;
  std::vector<Cluster> snap_;
};

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::MeasureScales() {
  const Cluster& best = *std::min_element(
      population.begin(), population.end(),
      [](const Cluster& a, const Cluster& b) { return a.energy < b.energy; });
  d_ = ClusterMoves::NeighbourDistance(best.coordinates);
  weight_ = 0.0;
  if (!(d_ > 0.0) || !(best.energy < 0.0)) return;
  // The bond energy: the energy per bonded pair of the structure.
  const std::vector<int> c = ClusterMoves::Coordination(best.coordinates, 1.3 * d_);
  long bonds = 0;
  for (const int k : c) bonds += k;
  bonds /= 2;
  if (bonds > 0) weight_ = settings.compaction * (-best.energy / bonds) / d_;
}

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::Restart(Cluster& c, double amplitude) const {
  for (int attempt = 0; attempt < Base::Nretry; ++attempt) {
    Cluster::rand(c, amplitude);
    Relax(c);
    if (c.energy != kFailureEnergy) break;
  }
}

template <class Cluster>
bool FunnelSearchOptimizer<Cluster>::Improves(int i, const Cluster& trial) const {
  if (!BeeColony::Lower(trial.energy, population[i].energy)) return false;
  for (std::size_t j = 0; j < snap_.size(); ++j) {
    if (static_cast<int>(j) != i && BeeColony::Same(trial.energy, snap_[j].energy)) return false;
  }
  return true;
}

template <class Cluster>
int FunnelSearchOptimizer<Cluster>::Employed() {
  snap_ = population;
  const int n = static_cast<int>(population.size());
  const int natoms = snap_[0].natoms;
  return BeeColony::CountInParallel(n, [&](int i) {
    Cluster trial = snap_[i];
    const double u = rand01();
    if (u < settings.interiorShare) {
      ClusterMoves::MoveSurfaceAtomInside(trial.coordinates, d_, 0.5 * d_);
    } else if (u < settings.interiorShare + settings.surfaceShare) {
      const int most = std::max(1, static_cast<int>(std::lround(settings.surfaceAtoms * natoms)));
      ClusterMoves::RelocateSurfaceAtoms(trial.coordinates, 1 + static_cast<int>(rand01() * most),
                                         d_);
    } else {
      const int count = std::max(1, static_cast<int>(std::lround(settings.displaceAtoms * natoms)));
      ClusterMoves::DisplaceAtoms(trial.coordinates, count, settings.step * d_);
    }
    Relax(trial);
    if (!Improves(i, trial)) return false;
    population[i] = std::move(trial);
    return true;
  });
}

template <class Cluster>
int FunnelSearchOptimizer<Cluster>::Onlookers() {
  snap_ = population;
  const int n = static_cast<int>(population.size());
  if (n < 2) return 0;
  const int children = static_cast<int>(std::lround(settings.crossShare * n));
  return BeeColony::CountInParallel(children, [&](int) {
    const int a = BeeColony::Tournament(snap_, Base::Nplayers);
    const int b = randnotn(0, n, a);
    Cluster child = snap_[a];
    ClusterMoves::CutAndSplice(snap_[a].coordinates, snap_[b].coordinates, child.coordinates);
    Relax(child);
    // The child takes the place of the higher parent.
    const int target = BeeColony::Lower(snap_[a].energy, snap_[b].energy) ? b : a;
    bool accepted = false;
#pragma omp critical(melliflux_funnel_acceptance)
    if (Improves(target, child)) {
      population[target] = std::move(child);
      accepted = true;
    }
    return accepted;
  });
}

template <class Cluster>
int FunnelSearchOptimizer<Cluster>::Scouts(const ABCparam& param, int generation) {
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int i) {
    if (generation - lastGain_[i] <= Patience(param)) return false;
    if (std::getenv("MF_DEBUG")) std::fprintf(stderr, "walker %.6f\n", population[i].energy);
    Restart(population[i], param.amplitude);
    lastGain_[i] = generation;
    return true;
  });
}

template <class Cluster>
int FunnelSearchOptimizer<Cluster>::Optimization(const ABCparam& param, const Cluster& seed,
                                                 Cluster& globalMinimum,
                                                 std::vector<Cluster>& localMinima) {
  Base::Initialization(param, seed);
  Base::LocalOptimization();
  MeasureScales();
  const int n = static_cast<int>(population.size());
  lastGain_.assign(n, 0);
  archive.clear();

  BeeColony::PrintRule();
  std::printf(" * Population: %d; Maximal cycles: %d\n", param.populationSize,
              param.maximalGeneration);
  std::printf(" * Funnel search: every nectar walks downhill from minimum to minimum.\n");
  std::printf(" * EM = Employed Bee; a few atoms moved: a surface atom into the interior,\n");
  std::printf("        surface atoms to vacant surface sites, or all atoms a little.\n");
  std::printf(" * OL = Onlooker Bee; cut-and-splice of two nectars.\n");
  std::printf(" * SC = Scout Bee; fresh start after %d generations without improvement.\n",
              Patience(param));
  BeeColony::PrintColumnTitles();

  globalMinimum = population[0];
  globalMinimum.energy = CappedEnergy(Cluster::spenergy(globalMinimum));
  bool bestChanged = true;
  for (int g = 0; g < param.maximalGeneration; ++g) {
    std::vector<double> before(n);
    for (int i = 0; i < n; ++i) before[i] = population[i].energy;
    const int byEM = Employed();
    const int byOL = Onlookers();
    for (int i = 0; i < n; ++i) {
      if (population[i].energy != before[i]) lastGain_[i] = g;
    }
    const int bySC = Scouts(param, g);

    Base::EndGeneration(g, byEM, byOL, bySC, param.savedMinima, globalMinimum, bestChanged);
  }
  localMinima = archive;
  BeeColony::PrintRule();
  return 0;
}

}  // namespace melliflux

#endif
