#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDDZUGUTOV_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDDZUGUTOV_H

#include <string>
#include <vector>

#include "ForceField.h"

namespace melliflux {

// Oscillating pair potential with a hard cut-off: each pair i < j at
// distance r <= rC contributes
//   a e^(alpha r) / r^3 cos(2 kF r) + b (sigma / r)^m + V0,
// pairs beyond rC nothing (the energy jumps at rC unless the parameters make
// the pair energy vanish there). alpha and kF are inverse lengths, sigma and
// rC lengths, a an energy times length^3, b and V0 energies, m a real
// exponent. Parameter file: N, then one global line
// "a alpha kF b sigma m rC V0". EnergyGrad overwrites g with the 3N gradient
// entries (x, y, z of atom 1, then atom 2, ...).
class ForceFieldDzugutov : public ForceField {
 public:
  explicit ForceFieldDzugutov(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
  double a = 0.0;
  double alpha = 0.0;
  double kF = 0.0;
  double b = 0.0;
  double sigma = 0.0;
  double m = 0.0;
  double rC = 0.0;
  double V0 = 0.0;
};

}  // namespace melliflux

#endif
