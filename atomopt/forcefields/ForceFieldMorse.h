#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDMORSE_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDMORSE_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Generalized Morse potential: E = sum over pairs i < j of
// eps_ij (u^p - p u), u = exp(-beta_ij (r - r0_ij)), p = power (a real
// exponent; p = 2 is the classical Morse well of depth eps_ij at r0_ij).
// Energies in the unit of epsilon, lengths in the unit of r0, beta in
// inverse length. Parameter file: N, then "power", then one
// "epsilon beta r0" line per pair in pair order (1,2), (1,3), ..., (1,N),
// (2,3), ..., (N-1,N). No cut-off. EnergyGrad overwrites g with the 3N
// gradient entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldMorse : public ForceField {
 public:
  explicit ForceFieldMorse(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  double power = 0.0;
  std::vector<double> epsilon;  // per pair, energy
  std::vector<double> beta;     // per pair, inverse length
  std::vector<double> r0;       // per pair, length
  // epsilon, beta and r0 again in the kernel's padded row layout.
  kernels::PairRows<3> pairs;
};

}  // namespace melliflux

#endif
