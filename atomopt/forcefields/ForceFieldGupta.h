#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGUPTA_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGUPTA_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Gupta (second-moment tight-binding) metal clusters:
// E = sum_i [ sum_{j != i} R_ij - rho_i ],  rho_i = sqrt(sum_{j != i} Q_ij),
// R_ij = A_ij exp(-p_ij (r_ij/d_ij - 1)), Q_ij = xi_ij^2 exp(-2 q_ij (r_ij/d_ij - 1)).
// The repulsive sum runs over ordered pairs, so each pair adds 2 R_ij.
// A and xi are energies, d a length, p and q pure numbers. Parameter file:
// N, then one "A xi d p q" line per pair in pair order (1,2), (1,3), ...,
// (1,N), (2,3), ..., (N-1,N). No cut-off. EnergyGrad overwrites g with the
// 3N gradient entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldGupta : public ForceField {
 public:
  explicit ForceFieldGupta(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  std::vector<double> A;   // per pair, energy
  std::vector<double> xi;  // per pair, energy
  std::vector<double> d;   // per pair, length
  std::vector<double> p;   // per pair
  std::vector<double> q;   // per pair
  // Per pair: A, xi^2, 1/d, p and q.
  kernels::PairRows<5> pairs;
};

}  // namespace melliflux

#endif
