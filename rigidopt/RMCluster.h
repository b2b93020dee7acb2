#ifndef MELLIFLUX_RIGIDOPT_RMCLUSTER_H
#define MELLIFLUX_RIGIDOPT_RMCLUSTER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RigidMolecule.h"
#include "SitePairModel.h"

namespace melliflux {

// One candidate structure of rigidopt: a cluster of rigid molecules, listed
// component after component in the order of the cluster file, and its energy.
//
// Energy (kJ/mol): the sum of SitePairModel's pair energies over all pairs
// of sites of different molecules. Packed coordinates: the six pose values
// of every molecule in molecule order (alpha, beta, gamma, x, y, z);
// gradients use the same layout.
class RMCluster {
 public:
  // Angle factor of random poses (a decimal constant, not 2 pi to full precision).
  static constexpr double kTurn = 6.283185307;
  // Bounds on what a cluster file may ask for: beyond them a cluster neither
  // fits in memory nor relaxes in any useful time.
  static constexpr int kMaxMolecules = 10000;
  static constexpr int kMaxSites = 100000;

  // Reads the cluster file and every molecule file it names; sets the
  // molecules, the components and the starting geometry (energy 0).
  void LoadRMCluster(const std::string& fileName);

  double GetEnergy() const { return energy_; }
  const std::vector<RigidMolecule>& GetRigidMolecules() const { return molecules_; }
  int GetNRigidMolecules() const { return nrms_; }
  const std::vector<std::pair<std::string, int>>& GetComponents() const { return components_; }
  // Total number of sites of all molecules.
  int GetNSites() const;

  // Energy and gradient (6 per molecule) of the current geometry; the energy
  // is also stored.
  void ComputEnergyGrad(double& energy, std::vector<double>& grad);
  // Energy and gradient of packed coordinates x into g (6 per molecule each;
  // g is overwritten), without changing the cluster.
  double EnergyGrad(const double* x, double* g) const;

  void GeteCoordsArray(double* x) const;
  void SeteCoordsArray(const double* x);
  std::vector<double> GeteCoords() const;

  // Relaxes the cluster with the suite's L-BFGS over the packed coordinates;
  // the stored geometry and energy are those of the point it ends at.
  int LocalOptimization();
  // The same relaxation for a search that only wants minima below ceiling:
  // a loose relaxation first (gradient tolerance kLooseTolerance), and a
  // structure whose energy then still lies above ceiling + kLooseSlack is
  // left there (false: not a minimum, to be discarded). Any other is relaxed
  // on to the end (true). An infinite ceiling is LocalOptimization itself.
  bool RelaxUnlessAbove(double ceiling);
  // About 40 % of a relaxation's evaluations go into its last digits, and
  // most of a search's trials end far above anything it would take.
  static constexpr double kLooseTolerance = 1e-3;
  // Well above what the rest of a loose relaxation lowers the energy by in
  // nearly every trial (below 0.004 kJ/mol in 99 % of (H2O)20 trials; the
  // rare stop on a plateau further up is dropped like a trial above).
  static constexpr double kLooseSlack = 0.1;
  // Laboratory positions of all sites, x, y, z per site, molecule after
  // molecule.
  std::vector<double> LabPositions() const;
  // Per molecule, the sum of its pair energies with all other molecules at
  // their sites lab (as LabPositions gives them): how firmly it is bound.
  std::vector<double> MoleculeEnergies(const std::vector<double>& lab) const;
  // The pair energy of molecule m placed at pose (six values) with the
  // molecules j for which present[j] is not 0, at their sites lab.
  double MoleculeEnergyAt(int m, const double* pose, const std::vector<double>& lab,
                          const std::vector<char>& present) const;

  // All sites in the laboratory frame: symbols and x, y, z per site.
  void LabSites(std::vector<std::string>& symbols, std::vector<double>& xyz) const;

  void SaveAsCluster(const std::string& fileName) const;
  void SaveAsXYZ(const std::string& fileName) const;
  void SaveAsGJF(const std::string& fileName) const;
  // base + ".cluster", ".xyz" and ".gjf", in this order.
  void SaveRMCluster(const std::string& baseName) const;

  bool operator<(const RMCluster& other) const;
  bool operator==(const RMCluster& other) const;

  // Variation operators on the packed coordinates; none computes an energy.
  // Every molecule gets a random pose: centre in a cube of edge L at the
  // origin, angles in [0, kTurn).
  static void random(RMCluster& c, double L);
  // Shifts pose value k (0 .. 5) of molecule m; other k change nothing.
  static void perturbation(RMCluster& c, int m, int k, double shift);
  // Trigonometric mutation of A, B, C weighted by p1, p2, p3; out becomes A
  // with the new coordinates.
  static void cross3p(const RMCluster& A, const RMCluster& B, const RMCluster& C, double p1,
                      double p2, double p3, RMCluster& out);
  // E + F (A + B - C - D); out becomes A with the new coordinates.
  static void cross5p(const RMCluster& A, const RMCluster& B, const RMCluster& C,
                      const RMCluster& D, const RMCluster& E, double F, RMCluster& out);

  // For tests and tools: replaces the energy as if it had been computed.
  void SetEnergy(double e) { energy_ = e; }

 private:
  void SetRandomPoses(double L);
  const SitePairModel& Model() const;

  int nrms_ = 0;
  std::vector<RigidMolecule> molecules_;
  // The sites of molecules_ for the pair energies, made once when the
  // cluster is read and shared by its copies.
  std::shared_ptr<const SitePairModel> model_;
  double energy_ = 0.0;
  std::vector<std::pair<std::string, int>> components_;
};

}  // namespace melliflux

#endif
