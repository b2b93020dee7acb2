#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBLENNARDJONES_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBLENNARDJONES_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Lennard-Jones plus bare Coulomb: E = sum over pairs i < j of
// 4 eps_ij [(sigma_ij/r)^12 - (sigma_ij/r)^6] + q_i q_j / r, with the
// geometric-mean combination of ForceFieldLennardJones. The Coulomb term has
// no conversion factor: charges must be in units where q^2 / length is the
// energy unit of epsilon. Parameter file: N, then one "q sigma epsilon" line
// per atom in atom order. No cut-off. EnergyGrad overwrites g with the 3N
// gradient entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldCoulombLennardJones : public ForceField {
 public:
  explicit ForceFieldCoulombLennardJones(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  std::vector<double> q;        // per atom, charge
  std::vector<double> sigma;    // per atom, length
  std::vector<double> epsilon;  // per atom, energy
  // Per pair: 4 eps_ij sigma_ij^6, 4 eps_ij sigma_ij^12 and q_i q_j.
  kernels::PairRows<3> pairs;
};

}  // namespace melliflux

#endif
