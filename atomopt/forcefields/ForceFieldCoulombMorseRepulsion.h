#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBMORSEREPULSION_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDCOULOMBMORSEREPULSION_H

#include <string>
#include <vector>

#include "ForceField.h"
#include "ForceFieldKernels.h"

namespace melliflux {

// Ionic clusters, Coulomb plus Morse plus r^-12 repulsion: E = sum over
// pairs i < j of q_i q_j / r + D_ij (F^2 - 2F) + C_ij / r^12, with
// F = exp(-alpha_ij (r - rho_ij)). The Coulomb term has no conversion
// factor: charges must be in units where q^2 / length is the energy unit of
// D. alpha is an inverse length, rho a length, C an energy times length^12.
// Parameter file: N, then one charge "q" line per atom in atom order, then
// one "D alpha rho C" line per pair in pair order (1,2), (1,3), ..., (1,N),
// (2,3), ..., (N-1,N). No cut-off and no close-contact guard. EnergyGrad
// overwrites g with the 3N gradient entries (x, y, z of atom 1, then 2, ...).
class ForceFieldCoulombMorseRepulsion : public ForceField {
 public:
  explicit ForceFieldCoulombMorseRepulsion(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  std::vector<double> q;      // per atom, charge
  std::vector<double> D;      // per pair, energy
  std::vector<double> alpha;  // per pair, inverse length
  std::vector<double> rho;    // per pair, length
  std::vector<double> C;      // per pair, energy * length^12
  // Per pair: q_i q_j, D, alpha, rho and C.
  kernels::PairRows<5> pairs;
};

}  // namespace melliflux

#endif
