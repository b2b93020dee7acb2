#ifndef MELLIFLUX_ATOMOPT_ATOMCLUSTER_H
#define MELLIFLUX_ATOMOPT_ATOMCLUSTER_H

#include <string>
#include <vector>

namespace melliflux {

// Failure energy of the suite: a structure whose evaluation gave more than
// this, or not a number, carries it and counts as invalid.
inline constexpr double kFailureEnergy = 9999.0;
// Two energies closer than this are the same energy.
inline constexpr double kEnergyTolerance = 1e-5;

// One candidate structure of an atomic cluster (a "nectar"): N atoms with
// their coordinates (x, y, z per atom) and element symbols, its energy, and
// the run's shared, read-only force field.
template <class FF>
class AtomCluster {
 public:
  explicit AtomCluster(int n = 0);

  // Tolerant order: a is smaller than b when a.energy - b.energy < -1e-5.
  bool operator<(const AtomCluster& other) const;

  // One energy evaluation of the current coordinates, stored and returned.
  static double spenergy(AtomCluster& c);
  // Relaxation to the nearest local minimum, recentring, capped energy.
  static void loopt(AtomCluster& c);
  // Moves the mean atom position to the origin.
  void MoveSC();

  // Variation operators.
  static double rand(AtomCluster& c, double s);
  static void cross3p(const AtomCluster& A, const AtomCluster& B, const AtomCluster& C,
                      AtomCluster& out, double eA, double eB, double eC);
  static void cross5p(const AtomCluster& A, const AtomCluster& B, const AtomCluster& C,
                      const AtomCluster& D, const AtomCluster& base, AtomCluster& out, double F);
  // Best structure reached by swapping atoms of unlike elements, each trial relaxed.
  static AtomCluster ExchangeUnlike(const AtomCluster& c);
  // out's coordinates become the initial-population map of previous with scale s.
  static void PopulationMap(const AtomCluster& previous, AtomCluster& out, double s);

  int Load(const std::string& fileName);
  int SaveXYZ(const std::string& fileName) const;
  int SaveGJF(const std::string& fileName) const;
  int Save(const std::string& baseName) const;

  int natoms;
  int dof;
  double energy;
  const FF* forcefield;
  std::vector<double> coordinates;
  std::vector<std::string> elements;
};

}  // namespace melliflux

#endif
