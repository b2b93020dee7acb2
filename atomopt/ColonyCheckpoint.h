#ifndef MELLIFLUX_ATOMOPT_COLONYCHECKPOINT_H
#define MELLIFLUX_ATOMOPT_COLONYCHECKPOINT_H

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "AtomCluster.h"
#include "Checkpoint.h"
#include "tinyfun.h"

namespace melliflux {

// The head of an atomopt checkpoint: what a continued run is checked
// against before anything else is read.
struct ColonyHeader {
  SearchHeader header;
  int atoms = 0;
  std::string forceField;
  std::string parameters;  // fingerprint of the parameter file ("-" for the external program)

  void WriteHeader(CheckpointWriter& w) const {
    header.Write(w);
    w.Key("atoms");
    w.Int(atoms);
    w.Key("forcefield");
    w.Word(forceField);
    w.Key("parameters");
    w.Word(parameters);
  }

  void ReadHeader(CheckpointReader& r) {
    header.Read(r);
    r.Key("atoms");
    atoms = r.Count(1, std::numeric_limits<int>::max() / 3);
    r.Key("forcefield");
    forceField = r.Word();
    r.Key("parameters");
    parameters = r.Word();
  }

  std::string Progress() const { return header.Progress(); }

  // The parameter file's fingerprint as the checkpoint holds it.
  static std::string ParameterFingerprint(const std::string& text) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(Fingerprint(text)));
    return hex;
  }
};

// What an atomopt search hands to its checkpoint at the end of a generation,
// and reads back to continue: the head, then the population with its
// per-nectar counters, the archive, the global minimum, the funnel walks'
// scales, and both random generators. While the first population is still
// being made and relaxed (generation 0), the record says which nectars are
// done, so that a continued run does not calculate them again.
template <class Cluster>
struct ColonyCheckpoint : ColonyHeader {
  // What a nectar of an unfinished first population has been through.
  enum NectarStage : int { kUnmade = 0, kMade = 1, kRelaxed = 2 };

  double bestEnergy = 0.0;
  // Per nectar its NectarStage while the first population is unfinished; empty
  // (and not written) once it is complete.
  std::vector<int> firstPopulation;

  std::vector<Cluster> population;
  std::vector<int> success;  // the colony's trial counters, the funnel's last gains
  std::vector<Cluster> archive;
  Cluster best;
  double neighbourDistance = 0.0;  // the funnel's scales
  double compactionWeight = 0.0;
  GeneratorStates generators;

  void Write(CheckpointWriter& w) const {
    WriteHeader(w);
    w.Key("best-energy");
    w.Real(bestEnergy);
    w.Key("success");
    w.Ints(success);
    w.Key("scales");
    w.Real(neighbourDistance);
    w.Real(compactionWeight);
    if (!firstPopulation.empty()) {
      w.Key("first-population");
      w.Ints(firstPopulation);
    }
    for (const Cluster& c : population) WriteCluster(w, "nectar", c);
    w.Key("archive");
    w.Int(static_cast<long long>(archive.size()));
    for (const Cluster& c : archive) WriteCluster(w, "minimum", c);
    WriteCluster(w, "best", best);
    Checkpoint::WriteGenerators(w, generators);
  }

  // The rest, into clusters made like like (its atoms, symbols and force
  // field), keeping at most savedMinima minima.
  void ReadBody(CheckpointReader& r, const Cluster& like, int savedMinima) {
    r.Key("best-energy");
    bestEnergy = r.Finite();
    r.Key("success");
    success.assign(static_cast<std::size_t>(header.population), 0);
    for (int& s : success) {
      s = r.Count(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    r.Key("scales");
    neighbourDistance = r.Finite();
    compactionWeight = r.Finite();
    firstPopulation.clear();
    if (r.OptionalKey("first-population")) {
      firstPopulation.assign(static_cast<std::size_t>(header.population), kUnmade);
      for (int& p : firstPopulation) p = r.Count(kUnmade, kRelaxed);
    }
    population.assign(static_cast<std::size_t>(header.population), like);
    for (Cluster& c : population) ReadCluster(r, "nectar", c);
    r.Key("archive");
    const int kept = r.Count(0, std::numeric_limits<int>::max());
    if (!firstPopulation.empty() && !UnfinishedStart(kept)) r.Damaged();
    archive.clear();
    for (int k = 0; k < kept; ++k) {
      Cluster c = like;
      ReadCluster(r, "minimum", c);
      if (k < savedMinima) archive.push_back(std::move(c));
    }
    best = like;
    ReadCluster(r, "best", best);
    Checkpoint::ReadGenerators(r, generators);
    r.End();
  }

  // Ends the run unless every energy the checkpoint holds is one the run
  // could have stored for its structure: the failure energy or below it,
  // and, where energyOf(c, e) recomputes it cheaply (true), within
  // RecomputedEnergyAgrees of that. A nectar of an unfinished first
  // population that is not relaxed yet holds no energy of its own.
  template <class EnergyOf>
  void CheckEnergies(const CheckpointReader& r, EnergyOf energyOf) const {
    const auto check = [&](const Cluster& c, const char* kind, std::size_t k) {
      if (c.energy == kFailureEnergy) return;
      if (!(c.energy < kFailureEnergy)) r.Damaged();
      double e = 0.0;
      if (energyOf(c, e) && !RecomputedEnergyAgrees(c.energy, e)) {
        r.EnergyMisfit(kind, k, c.energy, e);
      }
    };
    for (std::size_t i = 0; i < population.size(); ++i) {
      if (firstPopulation.empty() || firstPopulation[i] == kRelaxed) {
        check(population[i], "nectar", i + 1);
      }
    }
    if (!firstPopulation.empty()) return;
    for (std::size_t i = 0; i < archive.size(); ++i) check(archive[i], "minimum", i + 1);
    check(best, "the global minimum", 0);
    if (bestEnergy != best.energy) r.Damaged();
  }

  static void WriteCluster(CheckpointWriter& w, const char* key, const Cluster& c) {
    w.Key(key);
    w.Real(c.energy);
    w.Reals(c.coordinates);
    w.Key("symbols");
    for (const std::string& s : c.elements) w.Word(s);
  }

  // An unfinished first population stands at generation 0 with an empty
  // archive; its nectars are made in order (the seed first) and relaxed once
  // all are made.
  bool UnfinishedStart(int archived) const {
    if (header.generation != 0 || header.stagnation != 0 || archived != 0) return false;
    if (firstPopulation.front() == kUnmade) return false;
    bool unmade = false, relaxed = false;
    for (const int p : firstPopulation) {
      if (unmade && p != kUnmade) return false;
      unmade = unmade || p == kUnmade;
      relaxed = relaxed || p == kRelaxed;
    }
    return !(unmade && relaxed);
  }

  // A cluster's energy, coordinates and symbols; the symbols must be those
  // of like, the run's own.
  static void ReadCluster(CheckpointReader& r, const char* key, Cluster& c) {
    r.Key(key);
    c.energy = r.Finite();
    for (double& v : c.coordinates) v = r.Finite();
    r.Key("symbols");
    for (const std::string& s : c.elements) {
      if (r.Word() != s) {
        r.Misfit("its element symbols differ from those of this run's starting structure.");
      }
    }
  }
};

}  // namespace melliflux

#endif
