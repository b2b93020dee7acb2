#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDSUTTONCHEN_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDSUTTONCHEN_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Sutton-Chen metal clusters:
// E = sum_i [ 1/2 sum_{j != i} R_ij - rho_i ],  rho_i = sqrt(sum_{j != i} Q_ij),
// R_ij = eps_ij (a_ij / r_ij)^p, Q_ij = c_ij^2 (a_ij / r_ij)^q,
// with global real exponents p and q; each pair adds R_ij once, and the
// attractive part is scaled by c alone (no epsilon). eps is an energy, a a
// length, c^2 an energy squared. Parameter file: N, then "p q", then one
// "epsilon a c" line per pair in pair order (1,2), (1,3), ..., (1,N),
// (2,3), ..., (N-1,N). No cut-off. EnergyGrad overwrites g with the 3N
// gradient entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldSuttonChen : public ForceField {
 public:
  explicit ForceFieldSuttonChen(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  double p = 0.0;
  double q = 0.0;
  std::vector<double> epsilon;  // per pair, energy
  std::vector<double> a;        // per pair, length
  std::vector<double> c;        // per pair
  // Per pair: epsilon, a and c^2.
  kernels::PairRows<3> pairs;
};

}  // namespace melliflux

#endif
