#ifndef MELLIFLUX_COMMON_FUNNELWALK_H
#define MELLIFLUX_COMMON_FUNNELWALK_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "ABCparam.h"
#include "BeeColony.h"
#include "FunnelWalkState.h"
#include "tinyfun.h"

namespace melliflux {

// The walk of the funnel search (basin hopping over a population), shared
// by atomopt and rigidopt. Every nectar walks on its own from minimum to
// minimum: each generation its employed bee moves the structure, relaxes
// it, and the nectar takes the result when it is lower and no other nectar
// holds that energy already (a copy would only narrow the population). At a
// temperature above 0 the nectar also takes a higher minimum, with the
// probability exp(-rise / kT): a walk among minima that differ by a little
// (hydrogen-bond networks of water, say) then crosses the small barriers
// between them. A nectar whose walk has not gone below its own lowest
// energy for the patience starts afresh. The walk is the funnel search's
// steps of the search loop (SearchLoop). The moves, the relaxation and the
// fresh start belong to the program whose structures they change; Rules
// offers them:
//
//   // Moves nectar i's copy c (no relaxation); snap is the population as
//   // the generation began, for moves that borrow from other nectars.
//   static void Move(Cluster& c, const FunnelWalkState&, const std::vector<Cluster>& snap,
//                    int i);
//   // Relaxes c. It may stop short of the minimum, and say false, once c
//   // lies so far above ceiling that the walk could not take it.
//   static bool Relax(Cluster&, const FunnelWalkState&, double ceiling);
//   static void Restart(Cluster&, double amplitude, const FunnelWalkState&);
//   static bool Failed(const Cluster&);   // a structure no nectar may take
//   static constexpr int kMinPatience;   // fewest generations before a fresh start
//   // Before the walk starts: the relaxed first population made fit to
//   // walk (a failed start cannot be walked out of); seed is the run's.
//   static void Renew(std::vector<Cluster>& population, const Cluster& seed, const ABCparam&);
//   // The walk's distance, weight and temperature for a walk whose best
//   // first structure is best.
//   static FunnelWalkState Scales(const Cluster& best);
//   static void PrintHeaderLines(int patience);  // its lines of the header
template <class Cluster, class Rules>
class FunnelWalk {
 public:
  static constexpr const char* kSearch = "funnel";
  // Every walk starts afresh on its own; the population is never redeployed.
  static constexpr bool kRedeploys = false;

  // Fewest generations without a new low before a fresh start: the
  // program's, as its walks need (a water network takes longer to settle
  // than a cluster of atoms).
  static constexpr int MinPatience = Rules::kMinPatience;

  // The highest rise, in kT, that the walk still weighs: the draw takes a
  // rise beyond it with a probability below exp(-6), 0.25 %, so a trial that
  // stays above need not be relaxed to the end.
  static constexpr double Reach = 6.0;

  // Generations without improvement before a nectar starts afresh: the
  // input's scout limit, but never so short that a walk cannot get anywhere.
  static int Patience(const ABCparam& param) { return std::max(param.scoutLimit, MinPatience); }

  // byEM: nectars that took their employed bee's structure (lower or
  // drawn); bySC: nectars that started afresh; no onlookers.
  using Counts = GenerationCounts;

  // The start of a walk over the relaxed population with the given scales:
  // every nectar's last gain at generation 0.
  void Start(const std::vector<Cluster>& population, double distance, double weight,
             double temperature = 0.0) {
    state_.lastGain.assign(population.size(), 0);
    state_.walkBest.clear();
    for (const Cluster& c : population) state_.walkBest.push_back(BeeColony::EnergyOf(c));
    state_.distance = distance;
    state_.weight = weight;
    state_.temperature = temperature;
  }

  // The walk's state, and setting it back (a continued run).
  const FunnelWalkState& State() const { return state_; }
  void SetState(const FunnelWalkState& s) { state_ = s; }

  // As steps of the search loop: before the first population of n nectars
  // no walk, every last gain 0; after it the walk's start from the best
  // nectar's scales.
  void Reset(int n) {
    state_ = FunnelWalkState();
    state_.lastGain.assign(static_cast<std::size_t>(n), 0);
  }
  void Start(std::vector<Cluster>& population, const ABCparam& param, const Cluster& seed) {
    Rules::Renew(population, seed, param);
    const Cluster& best = *std::min_element(
        population.begin(), population.end(), [](const Cluster& a, const Cluster& b) {
          return BeeColony::EnergyOf(a) < BeeColony::EnergyOf(b);
        });
    const FunnelWalkState scales = Rules::Scales(best);
    Start(population, scales.distance, scales.weight, scales.temperature);
  }

  static void PrintHeader(const ABCparam& param) {
    BeeColony::PrintRule();
    std::printf(" * Population: %d; Maximal cycles: %d\n", param.populationSize,
                param.maximalGeneration);
    Rules::PrintHeaderLines(Patience(param));
    BeeColony::PrintColumnTitles();
  }

  GenerationCounts Generation(std::vector<Cluster>& population, const Cluster&,
                              const ABCparam& param, int g) {
    return Generation(population, param, g);
  }

  static bool ReplacesBest(const Cluster& best, const Cluster& lowest) {
    return BeeColony::LowerThanBest(best, lowest);
  }

  // The walk, for the checkpoint record and back.
  template <class Record>
  void Fill(Record& s) const {
    s.walk = state_;
    s.success.clear();
  }
  template <class Record>
  void Restore(const Record& s) {
    state_ = s.walk;
  }

  // Generation g (0-based) of the walk over population: the employed bees,
  // then the fresh starts of the nectars whose patience ran out.
  Counts Generation(std::vector<Cluster>& population, const ABCparam& param, int g) {
    Counts c;
    c.byEM = Employed(population, g);
    c.bySC = Scouts(population, param, g);
    return c;
  }

  // trial may take nectar i's place in the snapshot s: not failed, not the
  // energy of another nectar, and lower than nectar i or, at a temperature,
  // higher (not the same) and drawn with the probability exp(-rise / kT).
  bool Accepts(const std::vector<Cluster>& s, int i, const Cluster& trial) const {
    if (Rules::Failed(trial)) return false;
    const double e = BeeColony::EnergyOf(trial);
    const double own = BeeColony::EnergyOf(s[static_cast<std::size_t>(i)]);
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (static_cast<int>(j) != i && BeeColony::Same(e, BeeColony::EnergyOf(s[j]))) return false;
    }
    if (BeeColony::Lower(e, own)) return true;
    if (!(state_.temperature > 0.0) || BeeColony::Same(e, own)) return false;
    return rand01() < std::exp(-(e - own) / state_.temperature);
  }

 private:
  int Employed(std::vector<Cluster>& population, int g) {
    snap_ = population;
    const int n = static_cast<int>(population.size());
    return BeeColony::CountInParallel(n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i);
      Cluster trial = snap_[k];
      Rules::Move(trial, state_, snap_, i);
      const double ceiling = BeeColony::EnergyOf(snap_[k]) + Reach * state_.temperature;
      if (!Rules::Relax(trial, state_, ceiling)) return false;
      if (!Accepts(snap_, i, trial)) return false;
      const double e = BeeColony::EnergyOf(trial);
      if (BeeColony::Lower(e, state_.walkBest[k])) {
        state_.walkBest[k] = e;
        state_.lastGain[k] = g;
      }
      population[k] = std::move(trial);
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
      state_.walkBest[k] = BeeColony::EnergyOf(population[k]);
      return true;
    });
  }

  FunnelWalkState state_;
  std::vector<Cluster> snap_;
};

}  // namespace melliflux

#endif
