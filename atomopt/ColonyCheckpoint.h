#ifndef MELLIFLUX_ATOMOPT_COLONYCHECKPOINT_H
#define MELLIFLUX_ATOMOPT_COLONYCHECKPOINT_H

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "AtomCluster.h"
#include "Checkpoint.h"
#include "SearchCheckpoint.h"
#include "tinyfun.h"

namespace melliflux {

// What an atomopt checkpoint names besides the search, and a continued run
// must fit: the atoms and the force field.
struct ColonyHeader {
  int atoms = 0;
  std::string forceField;
  std::string parameters;  // fingerprint of the parameter file ("-" for the external program)

  template <class Self, class Fields>
  static void Visit(Self& h, Fields& f) {
    f.Key("atoms");
    f.Int(h.atoms, 1, std::numeric_limits<int>::max() / 3);
    f.Key("forcefield");
    f.Word(h.forceField);
    f.Key("parameters");
    f.Word(h.parameters);
  }

  // The parameter file's fingerprint as the checkpoint holds it.
  static std::string ParameterFingerprint(const std::string& text) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(Fingerprint(text)));
    return hex;
  }
};

// atomopt's part of its search's checkpoint record (SearchCheckpoint): a
// cluster is kept whole, as its energy (a finite one: atomopt caps every
// energy), coordinates and element symbols, which must be those of the run.
// The walk line came with format version 2.
template <class Cluster>
struct ColonyCheckpointKind {
  using Fit = ColonyHeader;
  using Form = Cluster;
  static constexpr const char* kCounters = "success";
  static constexpr int kWalkSince = 2;
  static constexpr bool kFirstPopulation = true;

  template <class Self, class Fields>
  static void VisitEnergy(Self& energy, Fields& f) {
    f.Finite(energy);
  }

  template <class Self, class Fields>
  static void VisitForm(Self& c, Fields& f, const char* key) {
    f.Key(key);
    f.Finite(c.energy);
    f.Finites(c.coordinates);
    f.Key("symbols");
    for (const std::string& s : c.elements) {
      f.Same(s, "its element symbols differ from those of this run's starting structure.");
    }
  }
};

template <class Cluster>
using ColonyCheckpoint = SearchCheckpoint<ColonyCheckpointKind<Cluster>>;
using ColonyCheckpointHead = SearchCheckpointHead<ColonyHeader>;

// Ends the run unless every energy that s (read through r) holds is one the
// run could have stored for its structure: the failure energy or below it,
// and, where energyOf(c, e) recomputes it cheaply (true), within
// RecomputedEnergyAgrees of that.
template <class Cluster, class EnergyOf>
void CheckColonyEnergies(const CheckpointReader& r, const ColonyCheckpoint<Cluster>& s,
                         EnergyOf energyOf) {
  s.CheckEnergies(r, [&](const Cluster& c, const char* kind, std::size_t k) {
    if (c.energy == kFailureEnergy) return;
    if (!(c.energy < kFailureEnergy)) r.Damaged();
    double e = 0.0;
    if (energyOf(c, e) && !RecomputedEnergyAgrees(c.energy, e)) {
      r.EnergyMisfit(kind, k, c.energy, e);
    }
  });
}

}  // namespace melliflux

#endif
