#ifndef MELLIFLUX_COMMON_FUNNELWALK_H
#define MELLIFLUX_COMMON_FUNNELWALK_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ABCparam.h"
#include "BeeColony.h"

namespace melliflux {

// What a funnel walk carries from one generation to the next, apart from
// the population itself: plain data, so that a run can be saved and
// continued exactly.
struct FunnelWalkState {
  // Per nectar, the generation of its last gain (or of its fresh start).
  std::vector<int> lastGain;
  // The length of the moves: the neighbour distance of the best structure
  // of the first population.
  double distance = 0.0;
  // The pull of the first relaxation phase (0: none).
  double weight = 0.0;

  bool operator==(const FunnelWalkState& o) const {
    return lastGain == o.lastGain && distance == o.distance && weight == o.weight;
  }
};

// The walk of the funnel search (monotonic basin hopping over a
// population), shared by atomopt and rigidopt. Every nectar walks downhill
// on its own from minimum to minimum: each generation its employed bee
// moves the structure, relaxes it, and the nectar takes the result only
// when it is lower and no other nectar holds that energy already (a copy
// would only narrow the population). A nectar that has not improved for the
// patience starts afresh. The moves, the relaxation and the fresh start
// belong to the program whose structures they change; Rules offers them:
//
//   static void Move(Cluster&, const FunnelWalkState&);   // no relaxation
//   static void Relax(Cluster&, const FunnelWalkState&);
//   static void Restart(Cluster&, double amplitude, const FunnelWalkState&);
//   static bool Failed(const Cluster&);   // a structure no nectar may take
template <class Cluster, class Rules>
class FunnelWalk {
 public:
  // Fewest generations without improvement before a fresh start.
  static constexpr int MinPatience = 30;

  // Generations without improvement before a nectar starts afresh: the
  // input's scout limit, but never so short that a walk cannot get anywhere.
  static int Patience(const ABCparam& param) { return std::max(param.scoutLimit, MinPatience); }

  struct Counts {
    int byEM = 0;  // nectars that took their employed bee's structure
    int bySC = 0;  // nectars that started afresh
  };

  // The start of a walk over nectars nectars with the given scales: every
  // nectar's last gain at generation 0.
  void Start(int nectars, double distance, double weight) {
    state_.lastGain.assign(static_cast<std::size_t>(nectars), 0);
    state_.distance = distance;
    state_.weight = weight;
  }

  // The walk's state, and setting it back (a continued run).
  const FunnelWalkState& State() const { return state_; }
  void SetState(const FunnelWalkState& s) { state_ = s; }

  // Generation g (0-based) of the walk over population: the employed bees,
  // then the fresh starts of the nectars whose patience ran out.
  Counts Generation(std::vector<Cluster>& population, const ABCparam& param, int g) {
    Counts c;
    c.byEM = Employed(population, g);
    c.bySC = Scouts(population, param, g);
    return c;
  }

  // trial may take nectar i's place in the snapshot s: not failed, lower
  // than the nectar, and not the energy of another one.
  static bool Improves(const std::vector<Cluster>& s, int i, const Cluster& trial) {
    if (Rules::Failed(trial)) return false;
    const double e = BeeColony::EnergyOf(trial);
    if (!BeeColony::Lower(e, BeeColony::EnergyOf(s[static_cast<std::size_t>(i)]))) return false;
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (static_cast<int>(j) != i && BeeColony::Same(e, BeeColony::EnergyOf(s[j]))) return false;
    }
    return true;
  }

 private:
  int Employed(std::vector<Cluster>& population, int g) {
    snap_ = population;
    const int n = static_cast<int>(population.size());
    return BeeColony::CountInParallel(n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i);
      Cluster trial = snap_[k];
      Rules::Move(trial, state_);
      Rules::Relax(trial, state_);
      if (!Improves(snap_, i, trial)) return false;
      population[k] = std::move(trial);
      state_.lastGain[k] = g;
      return true;
    });
  }

  int Scouts(std::vector<Cluster>& population, const ABCparam& param, int g) {
    const int n = static_cast<int>(population.size());
    return BeeColony::CountInParallel(n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (g - state_.lastGain[k] <= Patience(param)) return false;
      Rules::Restart(population[k], param.amplitude, state_);
      state_.lastGain[k] = g;
      return true;
    });
  }

  FunnelWalkState state_;
  std::vector<Cluster> snap_;
};

}  // namespace melliflux

#endif
