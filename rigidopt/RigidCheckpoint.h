#ifndef MELLIFLUX_RIGIDOPT_RIGIDCHECKPOINT_H
#define MELLIFLUX_RIGIDOPT_RIGIDCHECKPOINT_H

#include <string>
#include <utility>
#include <vector>

#include "Checkpoint.h"
#include "RMCluster.h"
#include "tinyfun.h"

namespace melliflux {

// What rigidopt's search hands to its checkpoint at the end of a generation,
// and reads back to continue: the head (search, population, generation,
// the cluster's components and a fingerprint of its molecules), then every
// cluster as its energy and poses, the per-nectar counters (and the funnel
// walk's own state), the archive, the global minimum and both random
// generators. The molecules themselves
// come from the cluster file again.
struct RigidCheckpoint {
  // One cluster: its energy and six pose values per molecule.
  struct Poses {
    double energy = 0.0;
    std::vector<double> x;

    void Take(const RMCluster& c);
    // c (a copy of the run's cluster) with these poses and this energy.
    void Give(RMCluster& c) const;
  };

  SearchHeader header;
  std::vector<std::pair<std::string, int>> components;
  std::string models;  // fingerprint of the molecules' sites and parameters
  double bestEnergy = 0.0;
  std::vector<int> counters;
  std::vector<Poses> population;
  std::vector<Poses> archive;
  Poses best;
  double scales[2] = {0.0, 0.0};  // what a walk measures once (the funnel search)
  // The funnel search's walk only: its temperature and, per nectar, the
  // lowest energy of its walk.
  double temperature = 0.0;
  std::vector<double> walkBest;
  GeneratorStates generators;

  void Write(CheckpointWriter& w) const;
  // The head, which a continued run is checked against first.
  void ReadHeader(CheckpointReader& r);
  // The rest, for clusters of molecules molecules, keeping at most
  // savedMinima minima.
  void ReadBody(CheckpointReader& r, int molecules, int savedMinima);

  std::string Progress() const { return header.Progress(); }

  // Ends the run unless the head fits this run of the cluster like.
  void Check(const CheckpointReader& r, const RMCluster& like, const std::string& clusterFile) const;

  // The fingerprint of the molecules of c, as the head holds it.
  static std::string Models(const RMCluster& c);
};

}  // namespace melliflux

#endif
