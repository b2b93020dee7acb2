#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGIRIFALCO_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDGIRIFALCO_H

#include <string>
#include <vector>

#include "ForceField.h"

namespace melliflux {

// Placeholder until the potential is written: reads only the atom count.
class ForceFieldGirifalco : public ForceField {
 public:
  explicit ForceFieldGirifalco(const std::string& path);
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

 private:
  int N = 0;
  int DOF = 0;
};

}  // namespace melliflux

#endif
