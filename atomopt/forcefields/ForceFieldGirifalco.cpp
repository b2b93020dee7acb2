#include "ForceFieldGirifalco.h"

#include "ParameterFile.h"

namespace melliflux {

ForceFieldGirifalco::ForceFieldGirifalco(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  DOF = 3 * N;
}

double ForceFieldGirifalco::EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const {
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  return 0.0;
}

}  // namespace melliflux
