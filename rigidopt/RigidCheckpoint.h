#ifndef MELLIFLUX_RIGIDOPT_RIGIDCHECKPOINT_H
#define MELLIFLUX_RIGIDOPT_RIGIDCHECKPOINT_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Checkpoint.h"
#include "RMCluster.h"
#include "SearchCheckpoint.h"

namespace melliflux {

// What a rigidopt checkpoint names besides the search, and a continued run
// must fit: the cluster's components and a fingerprint of its molecules.
// The molecules themselves come from the cluster file again.
struct RigidHeader {
  std::vector<std::pair<std::string, int>> components;
  std::string models;  // fingerprint of the molecules' sites and parameters

  template <class Self, class Fields>
  static void Visit(Self& h, Fields& f) {
    f.Key("components");
    const std::size_t n = f.Count(h.components.size(), 1, RMCluster::kMaxMolecules);
    f.Items(h.components, n, std::pair<std::string, int>(), kKeepAll, [&f](auto& c) {
      f.Word(c.first);
      f.Int(c.second, 1, RMCluster::kMaxMolecules);
    });
    f.Key("models");
    f.Word(h.models);
  }

  // The head of the cluster c.
  static RigidHeader Of(const RMCluster& c);
  // Ends the run unless the head fits this run of the cluster like.
  void Check(const CheckpointReader& r, const RMCluster& like, const std::string& clusterFile) const;
  // The fingerprint of the molecules of c, as the head holds it.
  static std::string Models(const RMCluster& c);
};

// One cluster as the checkpoint keeps it: its energy and six pose values
// per molecule.
struct RigidPoses {
  double energy = 0.0;
  std::vector<double> x;

  // Poses of molecules molecules, to read into.
  static RigidPoses Of(int molecules);
  void Take(const RMCluster& c);
  // c (a copy of the run's cluster) with these poses and this energy.
  void Give(RMCluster& c) const;
};

// rigidopt's part of its search's checkpoint record (SearchCheckpoint):
// energies and poses go back as they were, broken ones included (the
// continued run must see what the stopped one saw). Its funnel records
// held the walk line from the first format version on.
struct RigidCheckpointKind {
  using Fit = RigidHeader;
  using Form = RigidPoses;
  static constexpr const char* kCounters = "counters";
  static constexpr int kWalkSince = 1;
  static constexpr bool kFirstPopulation = false;

  template <class Self, class Fields>
  static void VisitEnergy(Self& energy, Fields& f) {
    f.Real(energy);
  }

  template <class Self, class Fields>
  static void VisitForm(Self& p, Fields& f, const char* key) {
    f.Key(key);
    f.Real(p.energy);
    f.Reals(p.x);
  }
};

using RigidCheckpoint = SearchCheckpoint<RigidCheckpointKind>;

}  // namespace melliflux

#endif
