#ifndef MELLIFLUX_COMMON_SEARCHCHECKPOINT_H
#define MELLIFLUX_COMMON_SEARCHCHECKPOINT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "BeeColony.h"
#include "Checkpoint.h"
#include "CheckpointFields.h"
#include "FunnelWalkState.h"
#include "tinyfun.h"

namespace melliflux {

// The head of a search's checkpoint: the search header and what the
// program's run must fit (Fit: atomopt's atoms and force field, rigidopt's
// molecules), which a continued run reads and checks before anything else.
template <class Fit>
struct SearchCheckpointHead {
  SearchHeader header;
  Fit fit;

  template <class Self, class Fields>
  static void VisitHead(Self& s, Fields& f) {
    SearchHeader::Visit(s.header, f);
    Fit::Visit(s.fit, f);
  }

  void ReadHead(CheckpointReader& r) {
    FieldReader f(r);
    VisitHead(*this, f);
  }

  std::string Progress() const { return header.Progress(); }
};

// What a search (atomopt's or rigidopt's, the bee colony or the funnel
// walk) hands to its checkpoint at the end of a generation, and reads back
// to continue: the head, the per-nectar counters and the walk, the
// population, the archive, the global minimum and both random generators.
// While the first population is still being made and relaxed (generation
// 0), the record says which nectars are done, so that a continued run does
// not calculate them again. Kind is the program's part of the record:
//
//   using Fit;                              // the head's fields (a Visit of its own)
//   using Form;                             // what is kept of a cluster, with a member energy
//   static constexpr const char* kCounters; // the key of the counters line
//   static constexpr int kWalkSince;        // the format version that first held the walk line
//   static constexpr bool kFirstPopulation; // whether a record may hold an unfinished start
//   template <class Self, class Fields>
//   static void VisitEnergy(Self& energy, Fields& f);  // the best energy: finite or not
//   template <class Self, class Fields>
//   static void VisitForm(Self& c, Fields& f, const char* key);
template <class Kind>
struct SearchCheckpoint : SearchCheckpointHead<typename Kind::Fit> {
  using Form = typename Kind::Form;
  // What a nectar of an unfinished first population has been through.
  enum NectarStage : int { kUnmade = 0, kMade = 1, kRelaxed = 2 };

  double bestEnergy = 0.0;
  // Per nectar its NectarStage while the first population is unfinished;
  // empty (and not written) once it is complete.
  std::vector<int> firstPopulation;
  // The colony's per-nectar trial marks (the counters line of its records).
  std::vector<int> success;
  // The funnel's walk: its last gains are the counters line of its records,
  // its distance and weight the scales line (0 0 in the colony's), its
  // temperature and lowest energies the walk line.
  FunnelWalkState walk;
  std::vector<Form> population;
  std::vector<Form> archive;
  Form best;
  GeneratorStates generators;

  bool Funnel() const { return this->header.search == "funnel"; }
  // A funnel's walk has started once its first population is complete.
  bool HoldsWalk() const { return Funnel() && firstPopulation.empty(); }
  int Version() const {
    return HoldsWalk() && Kind::kWalkSince <= CheckpointWriter::kVersion ? Kind::kWalkSince : 1;
  }

  void Write(CheckpointWriter& w) const {
    FieldWriter f(w, Version());
    this->VisitHead(*this, f);
    VisitBody(*this, f, best, kKeepAll);
  }

  // The rest, after ReadHead, into copies of like (a cluster of this run),
  // keeping at most savedMinima minima.
  void ReadBody(CheckpointReader& r, const Form& like, int savedMinima) {
    FieldReader f(r);
    best = like;
    VisitBody(*this, f, like, static_cast<std::size_t>(std::max(0, savedMinima)));
    r.End();
    if (HoldsWalk() && r.Version() < Kind::kWalkSince) {
      // A file without the walk line: its walk went downhill only (at no
      // temperature), so every nectar's energy is the lowest of its walk.
      walk.temperature = 0.0;
      walk.walkBest.clear();
      for (const Form& c : population) walk.walkBest.push_back(BeeColony::EnergyOf(c));
    }
  }

  // Ends the run unless every energy is one the run could have stored:
  // check(form, kind, k) for every structure that holds an energy of its
  // own (kind "nectar", "minimum" or "the global minimum", k counted from 1,
  // 0 for none; a nectar of an unfinished first population that is not
  // relaxed yet holds none), and the best energy must be the global
  // minimum's.
  template <class Check>
  void CheckEnergies(const CheckpointReader& r, Check check) const {
    for (std::size_t i = 0; i < population.size(); ++i) {
      if (firstPopulation.empty() || firstPopulation[i] == kRelaxed) {
        check(population[i], "nectar", i + 1);
      }
    }
    if (!firstPopulation.empty()) return;
    for (std::size_t i = 0; i < archive.size(); ++i) check(archive[i], "minimum", i + 1);
    check(best, "the global minimum", 0);
    const double e = BeeColony::EnergyOf(best);
    if (!(bestEnergy == e || (std::isnan(bestEnergy) && std::isnan(e)))) r.Damaged();
  }

  // An unfinished first population stands at generation 0 with an empty
  // archive; its nectars are made in order (the seed first) and relaxed once
  // all are made.
  bool UnfinishedStart(std::size_t archived) const {
    if (this->header.generation != 0 || this->header.stagnation != 0 || archived != 0) {
      return false;
    }
    if (firstPopulation.front() == kUnmade) return false;
    bool unmade = false, relaxed = false;
    for (const int p : firstPopulation) {
      if (unmade && p != kUnmade) return false;
      unmade = unmade || p == kUnmade;
      relaxed = relaxed || p == kRelaxed;
    }
    return !(unmade && relaxed);
  }

 private:
  // The field list after the head, in both directions.
  template <class Self, class Fields>
  static void VisitBody(Self& s, Fields& f, const Form& like, std::size_t keep) {
    const std::size_t n = static_cast<std::size_t>(s.header.population);
    const bool funnel = s.Funnel();
    const long long most = std::numeric_limits<int>::max();
    f.Key("best-energy");
    Kind::VisitEnergy(s.bestEnergy, f);
    f.Key(Kind::kCounters);
    f.Ints(funnel ? s.walk.lastGain : s.success, n, std::numeric_limits<int>::min(), most);
    f.Key("scales");
    f.Finite(s.walk.distance);
    f.Finite(s.walk.weight);
    // An unfinished start holds no walk yet: the two lines exclude each other.
    if (Kind::kFirstPopulation && f.Optional("first-population", !s.firstPopulation.empty())) {
      f.Ints(s.firstPopulation, n, kUnmade, kRelaxed);
    } else if (funnel && f.Version() >= Kind::kWalkSince) {
      f.Key("walk");
      f.Finite(s.walk.temperature);
      f.Reals(s.walk.walkBest, n);
    }
    f.Items(s.population, n, like, kKeepAll, [&f](auto& c) { Kind::VisitForm(c, f, "nectar"); });
    f.Key("archive");
    const std::size_t archived = f.Count(s.archive.size(), 0, most);
    f.Require([&] { return s.firstPopulation.empty() || s.UnfinishedStart(archived); });
    f.Items(s.archive, archived, like, keep, [&f](auto& c) { Kind::VisitForm(c, f, "minimum"); });
    Kind::VisitForm(s.best, f, "best");
    Checkpoint::VisitGenerators(s.generators, f);
  }
};

}  // namespace melliflux

#endif
