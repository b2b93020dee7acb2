#ifndef MELLIFLUX_ATOMOPT_ATOMCLUSTER_H
#define MELLIFLUX_ATOMOPT_ATOMCLUSTER_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "BeeColony.h"
#include "ExchangeProtocol.h"
#include "ForceFieldExternalProgram.h"
#include "ForceFieldSocket.h"
#include "Lattices.h"
#include "LineGrammar.h"
#include "PotentialEnergySurface.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace melliflux {

// Failure energy of the suite: a structure whose evaluation gave more than
// this, or not a number, carries it and counts as invalid.
inline constexpr double kFailureEnergy = 9999.0;
// Two energies closer than this are the same energy.
inline constexpr double kEnergyTolerance = BeeColony::kTolerance;

// The recorded value of a relaxed energy: anything above the failure energy
// or not finite (NaN, either infinity) is a failed structure.
inline double CappedEnergy(double e) {
  return (std::isfinite(e) && e <= kFailureEnergy) ? e : kFailureEnergy;
}

// One candidate structure of an atomic cluster (a "nectar"): N atoms with
// their coordinates (x, y, z per atom) and element symbols, its energy, and
// the run's shared, read-only force field.
template <class FF>
class AtomCluster {
 public:
  explicit AtomCluster(int n = 0);

  // Tolerant order: a is smaller than b when a.energy - b.energy < -1e-5.
  bool operator<(const AtomCluster& other) const;

  // One energy evaluation of the current coordinates, stored and returned;
  // a non-finite energy is stored as the failure energy.
  static double spenergy(AtomCluster& c);
  // The energy of c's coordinates where it costs no outside calculation (an
  // analytic force field): true, with e; false for the external program and
  // the socket clients.
  static bool CheapEnergy(const AtomCluster& c, double& e);
  // Relaxation to the nearest local minimum, recentring, capped energy; a
  // structure that left the finite numbers carries the failure energy.
  static void loopt(AtomCluster& c);
  // The funnel search's relaxation: first on the energy plus weight times
  // the sum of the interatomic distances, then loopt. The outside program
  // relaxes on its own energy only, so it goes straight to loopt.
  static void CompactThenRelax(AtomCluster& c, double weight);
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

 private:
  static constexpr bool kExternal = std::is_same_v<FF, ForceFieldExternalProgram>;

  // N atoms with 3N coordinates: what the operators index.
  bool IsComplete() const {
    return coordinates.size() == 3 * static_cast<std::size_t>(natoms);
  }
  bool HasFiniteCoordinates() const {
    for (const double v : coordinates) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
};

// Sorts clusters by energy, lowest first (NaN last, ties in order): the
// colony's sort, which the tolerant order of AtomCluster cannot drive.
template <class Cluster>
void SortByEnergy(std::vector<Cluster>& v) {
  BeeColony::SortByEnergy(v);
}

namespace detail {
// Exchange-file base name of one external computation. Computations run in
// parallel threads, so every call gets a name of its own. The name goes into
// shell commands: the user and host names in tmpfn keep only the characters
// that a shell takes as they are.
inline std::string NextExchangeBaseName() {
  static std::atomic<unsigned long> counter{0};
  return ShellSafeName(tmpfn) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}
}  // namespace detail

template <class FF>
AtomCluster<FF>::AtomCluster(int n)
    : natoms(n), dof(3 * n), energy(kFailureEnergy), forcefield(nullptr) {}

template <class FF>
bool AtomCluster<FF>::operator<(const AtomCluster& other) const {
  return energy - other.energy < -kEnergyTolerance;
}

template <class FF>
double AtomCluster<FF>::spenergy(AtomCluster& c) {
  double e = 0.0;
  if constexpr (kExternal) {
    e = c.forcefield->ComputeEnergy(c.coordinates, c.elements, detail::NextExchangeBaseName());
  } else {
    e = c.forcefield->Energy(c.coordinates);
  }
  // No cap for finite energies: a single evaluation reports what it found.
  c.energy = std::isfinite(e) ? e : kFailureEnergy;
  return c.energy;
}

template <class FF>
bool AtomCluster<FF>::CheapEnergy(const AtomCluster& c, double& e) {
  if constexpr (kExternal || std::is_same_v<FF, ForceFieldSocket>) {
    return false;
  } else {
    e = c.forcefield->Energy(c.coordinates);
    return true;
  }
}

template <class FF>
void AtomCluster<FF>::loopt(AtomCluster& c) {
  double e = 0.0;
  if constexpr (kExternal) {
    e = c.forcefield->LocalOptimization(c.coordinates, c.elements,
                                        detail::NextExchangeBaseName());
  } else {
    PotentialEnergySurface::LocalOptimization(c.coordinates, *c.forcefield, e);
  }
  c.MoveSC();
  c.energy = c.HasFiniteCoordinates() ? CappedEnergy(e) : kFailureEnergy;
}

template <class FF>
void AtomCluster<FF>::CompactThenRelax(AtomCluster& c, double weight) {
  if constexpr (!kExternal) {
    if (weight > 0.0) {
      PotentialEnergySurface::CompactedOptimization(c.coordinates, *c.forcefield, weight);
    }
  }
  loopt(c);
}

template <class FF>
void AtomCluster<FF>::MoveSC() {
  const std::size_t n = coordinates.size() / 3;
  if (n == 0) return;
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sx += coordinates[3 * i];
    sy += coordinates[3 * i + 1];
    sz += coordinates[3 * i + 2];
  }
  sx /= static_cast<double>(n);
  sy /= static_cast<double>(n);
  sz /= static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    coordinates[3 * i] -= sx;
    coordinates[3 * i + 1] -= sy;
    coordinates[3 * i + 2] -= sz;
  }
}

template <class FF>
double AtomCluster<FF>::rand(AtomCluster& c, double s) {
  const int n = c.natoms;
  c.coordinates.clear();
  const double u = rand01();
  if (u < 0.7) {
    c.coordinates.reserve(3 * static_cast<std::size_t>(n));
    for (int j = 0; j < 3 * n; ++j) c.coordinates.push_back((rand01() - 0.5) * s);
  } else if (u < 0.75) {
    c.coordinates.reserve(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double r = s * rand01() / 5;
      const double theta = 6.28318530718 * rand01();
      const double z = (rand01() - 0.5) * s;
      c.coordinates.push_back(r * std::cos(theta));
      c.coordinates.push_back(r * std::sin(theta));
      c.coordinates.push_back(z);
    }
  } else if (u < 0.8) {
    RandomIcosahedronLattice(n, 1.6, c.coordinates);
  } else if (u < 0.85) {
    RandomFaceCenteredCubicLattice(n, 1.6, c.coordinates);
  } else if (u < 0.9) {
    RandomDodecahedronLattice(n, 1.4, c.coordinates);
  } else if (u < 0.95) {
    RandomTetrahedronLattice(n, 1.4, c.coordinates);
  } else {
    RandomOctahedronLattice(n, 2.0, c.coordinates);
  }
  if (c.elements.empty()) c.elements.assign(static_cast<std::size_t>(n), "C");
  return spenergy(c);
}

template <class FF>
void AtomCluster<FF>::cross3p(const AtomCluster& A, const AtomCluster& B, const AtomCluster& C,
                              AtomCluster& out, double eA, double eB, double eC) {
  const int n = A.natoms;
  if (B.natoms != n || C.natoms != n || out.natoms != n || !A.IsComplete() ||
      !B.IsComplete() || !C.IsComplete()) {
    RunStatus::ErrorTermination("The dimensions of cluters to be 3P crossed are inconsistent!");
  }
  const double h = eA + eB + eC;
  // Energies summing to exactly zero (three single atoms, say) leave the
  // weights undefined; the plain centre of the three is the natural limit
  // when the energies agree, and a usable structure otherwise.
  const double wAB = h != 0.0 ? (eB - eA) / h : 0.0;
  const double wBC = h != 0.0 ? (eC - eB) / h : 0.0;
  const double wCA = h != 0.0 ? (eA - eC) / h : 0.0;
  const std::size_t m = A.coordinates.size();
  out.coordinates.resize(m);
  const double* a = A.coordinates.data();
  const double* b = B.coordinates.data();
  const double* c = C.coordinates.data();
  double* o = out.coordinates.data();
  for (std::size_t j = 0; j < m; ++j) {
    const double aj = a[j], bj = b[j], cj = c[j];
    o[j] = (aj + bj + cj) / 3 + wAB * (aj - bj) + wBC * (bj - cj) + wCA * (cj - aj);
  }
}

template <class FF>
void AtomCluster<FF>::cross5p(const AtomCluster& A, const AtomCluster& B, const AtomCluster& C,
                              const AtomCluster& D, const AtomCluster& base, AtomCluster& out,
                              double F) {
  const int n = A.natoms;
  if (B.natoms != n || C.natoms != n || D.natoms != n || base.natoms != n || out.natoms != n ||
      !A.IsComplete() || !B.IsComplete() || !C.IsComplete() || !D.IsComplete() ||
      !base.IsComplete()) {
    RunStatus::ErrorTermination("The dimensions of cluters to be 5P crossed are inconsistent!");
  }
  const std::size_t m = A.coordinates.size();
  out.coordinates.resize(m);
  const double* a = A.coordinates.data();
  const double* b = B.coordinates.data();
  const double* c = C.coordinates.data();
  const double* d = D.coordinates.data();
  const double* x = base.coordinates.data();
  double* o = out.coordinates.data();
  for (std::size_t j = 0; j < m; ++j) o[j] = (a[j] - c[j] + b[j] - d[j]) * F + x[j];
}

template <class FF>
AtomCluster<FF> AtomCluster<FF>::ExchangeUnlike(const AtomCluster& c) {
  AtomCluster best = c;
  AtomCluster current = c;
  const int n = c.natoms;
  for (int i = 0; i < n; ++i) {
    // Every trial indexes n symbols and 3n coordinates of current.
    if (!current.IsComplete() || current.elements.size() != static_cast<std::size_t>(n)) {
      RunStatus::ErrorTermination("The dimensions of cluters to be exchanged are inconsistent!");
    }
    for (int k = 0; k < n; ++k) {
      if (current.elements[k] == current.elements[i]) continue;
      AtomCluster trial = current;
      for (int d = 0; d < 3; ++d) {
        std::swap(trial.coordinates[3 * i + d], trial.coordinates[3 * k + d]);
      }
      loopt(trial);
      if (trial.energy - best.energy < -kEnergyTolerance) best = trial;
    }
    current = best;
  }
  return current;
}

template <class FF>
void AtomCluster<FF>::PopulationMap(const AtomCluster& previous, AtomCluster& out, double s) {
  if (out.natoms != previous.natoms) {
    RunStatus::ErrorTermination("The dimensions of cluters to be mutated are inconsistent!");
  }
  const std::size_t m = previous.coordinates.size();
  out.coordinates.resize(m);
  for (std::size_t j = 0; j < m; ++j) {
    double b = previous.coordinates[j] / s;
    // The map keeps (-0.5, 0.5) to itself; anything outside (NaN included)
    // is brought back in at random.
    if (!(b > -0.5 && b < 0.5)) b = rand01() - 0.5;
    out.coordinates[j] = (0.5 - 4 * b * b) * s;
  }
}

template <class FF>
int AtomCluster<FF>::Load(const std::string& fileName) {
  TextFile file;
  if (!file.Open(fileName)) {
    RunStatus::ErrorTermination("Fail to open file [ %s ] to load cluster.", fileName.c_str());
  }
  const std::string first = file.Next();
  int count = 0;
  if (!MatchInteger(first, count)) {
    RunStatus::ErrorTermination("Incorrect XYZ file [ %s ] format near: \" %s \".",
                                fileName.c_str(), first.c_str());
  }
  if (count != natoms) {
    RunStatus::ErrorTermination(
        "The number of atoms (%d) in file [ %s ] is inconsistent with this cluster (%d).", count,
        fileName.c_str(), natoms);
  }
  file.Next();  // the comment line, whatever it holds
  coordinates.clear();
  elements.clear();
  coordinates.reserve(3 * static_cast<std::size_t>(natoms));
  elements.reserve(static_cast<std::size_t>(natoms));
  for (int i = 0; i < natoms; ++i) {
    const std::string& line = file.Next();
    std::string symbol;
    double x = 0.0, y = 0.0, z = 0.0;
    if (!MatchAtomLine(line, symbol, x, y, z)) {
      RunStatus::ErrorTermination("Incorrect XYZ file [ %s ] format near: \" %s \".",
                                  fileName.c_str(), line.c_str());
    }
    elements.push_back(symbol);
    coordinates.push_back(x);
    coordinates.push_back(y);
    coordinates.push_back(z);
  }
  return 0;
}

template <class FF>
int AtomCluster<FF>::SaveXYZ(const std::string& fileName) const {
  if (!WriteXYZFile(fileName, XYZEnergyLine(energy), elements, coordinates)) {
    RunStatus::ErrorTermination("Fail to write XYZ file [ %s ]", fileName.c_str());
  }
  return 0;
}

template <class FF>
int AtomCluster<FF>::SaveGJF(const std::string& fileName) const {
  if (!WriteGJFFile(fileName, GJFEnergyTitle(natoms, energy), elements, coordinates)) {
    RunStatus::ErrorTermination("Fail to write GJF file [ %s ]", fileName.c_str());
  }
  return 0;
}

template <class FF>
int AtomCluster<FF>::Save(const std::string& baseName) const {
  SaveGJF(baseName + ".gjf");
  SaveXYZ(baseName + ".xyz");
  return 0;
}

}  // namespace melliflux

#endif
