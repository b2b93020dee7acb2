#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDLENNARDJONES_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDLENNARDJONES_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Lennard-Jones clusters: E = sum over pairs i < j of
// 4 eps_ij [(sigma_ij/r)^12 - (sigma_ij/r)^6], sigma_ij = sqrt(sigma_i sigma_j),
// eps_ij = sqrt(eps_i eps_j). Lengths are in the unit of sigma, energies in
// the unit of epsilon. Parameter file: N, then one "sigma epsilon" line per
// atom in atom order. No cut-off. EnergyGrad overwrites g with the 3N
// gradient entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldLennardJones : public ForceField {
 public:
  explicit ForceFieldLennardJones(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  std::vector<double> sigma;    // per atom, length
  std::vector<double> epsilon;  // per atom, energy
  // Per pair: 4 eps_ij sigma_ij^6 and 4 eps_ij sigma_ij^12, so the kernel
  // is two products per pair.
  kernels::PairRows<2> pairs;
};

}  // namespace melliflux

#endif
