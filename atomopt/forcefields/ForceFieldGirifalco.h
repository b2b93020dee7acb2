#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGIRIFALCO_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGIRIFALCO_H

#include <string>
#include <vector>

#include "ForceField.h"

namespace melliflux {

// Girifalco potential between hollow spherical molecules of nC carbon atoms
// each (one "atom" of the cluster per molecule): a 6-12 atom-atom
// interaction -A/r^6 + B/r^12 smeared over two shells of radius d. With
// D = 2d, s = r/D, alpha = nC^2 A / (12 D^6), beta = nC^2 B / (90 D^12),
// a pair contributes
//   -alpha [1/(s(s-1)^3) + 1/(s(s+1)^3) - 2/s^4]
//   + beta [1/(s(s-1)^9) + 1/(s(s+1)^9) - 2/s^10],
// defined for s > 1 only. A configuration with a pair at s <= 1 (touching
// or overlapping shells, where the sum diverges) gets the energy 99999999
// and a zero gradient. No cut-off. Energies in the unit of A / length^6,
// lengths in the unit of d.
// Parameter file: N, then one global line "nC A B d" with nC an integer.
// EnergyGrad overwrites g with the 3N gradient entries (x, y, z of molecule
// 1, then molecule 2, ...).
class ForceFieldGirifalco : public ForceField {
 public:
  explicit ForceFieldGirifalco(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  double nC = 0.0;  // carbon atoms per molecule
  double A = 0.0;   // attraction, energy * length^6
  double B = 0.0;   // repulsion, energy * length^12
  double d = 0.0;   // molecular radius, length
};

}  // namespace melliflux

#endif
