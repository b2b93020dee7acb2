#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELD_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELD_H

#include <climits>
#include <string>
#include <vector>

namespace melliflux {

// The largest atom count a run can take: the 3N coordinates of a structure
// are counted in int. Larger counts on any input line are refused before
// they reach any arithmetic.
inline constexpr int kMaxAtoms = INT_MAX / 3;

// The energy model of an atomic cluster. A configuration is 3N doubles, x, y,
// z of atom 1, then of atom 2, ...; gradients use the same layout. A force
// field is built once from its parameter file and is read-only afterwards:
// every operation is const and keeps no scratch state in the object, since
// many relaxation threads call it at once.
class ForceField {
 public:
  ForceField() = default;
  ForceField(const ForceField&) = delete;
  ForceField& operator=(const ForceField&) = delete;

  // Energy of x; g is overwritten with the gradient (resized to GetDOF()).
  virtual double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const = 0;
  virtual int GetN() const = 0;
  virtual int GetDOF() const = 0;

  double Energy(const std::vector<double>& x) const;

  // Energies and relaxations computed by an outside program; only the
  // external-program force field has them, every other one ends the run.
  double ComputeEnergy(const std::vector<double>& x, const std::vector<std::string>& symbols,
                       const std::string& basename) const;
  double LocalOptimization(std::vector<double>& x, const std::vector<std::string>& symbols,
                           const std::string& basename) const;

 protected:
  // Force fields are always destroyed as their concrete class.
  ~ForceField() = default;

  // Ends the run unless x holds exactly dof coordinates.
  static void CheckConfiguration(const std::vector<double>& x, int dof);
};

}  // namespace melliflux

#endif
