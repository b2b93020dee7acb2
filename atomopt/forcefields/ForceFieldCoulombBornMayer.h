#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBBORNMAYER_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBBORNMAYER_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Ionic clusters, Coulomb plus Born-Mayer repulsion: E = sum over pairs
// i < j of k q_i q_j / r + B_ij exp(-r / rho_ij), k = 14.39964489639186
// eV*Angstrom, so energies are in eV and lengths in Angstrom with charges in
// elementary charges. Any pair closer than 0.5 Angstrom makes the whole
// configuration a failed one: energy 99999999.0 and an all-zero gradient.
// Parameter file: N, then one charge "q" line per atom in atom order, then
// one "B rho" line per pair in pair order (1,2), (1,3), ..., (1,N), (2,3),
// ..., (N-1,N). No cut-off. EnergyGrad overwrites g with the 3N gradient
// entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldCoulombBornMayer : public ForceField {
 public:
  explicit ForceFieldCoulombBornMayer(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  std::vector<double> q;    // per atom, elementary charges
  std::vector<double> B;    // per pair, eV
  std::vector<double> rho;  // per pair, Angstrom
  // Per pair: k q_i q_j (eV*Angstrom), B and 1/rho (zero in the padding,
  // so that padded lanes add nothing).
  kernels::PairRows<3> pairs;
};

}  // namespace melliflux

#endif
