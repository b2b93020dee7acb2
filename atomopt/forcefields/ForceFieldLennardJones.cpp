#include "ForceFieldLennardJones.h"

#include <cmath>

#include "ParameterFile.h"

namespace melliflux {

ForceFieldLennardJones::ForceFieldLennardJones(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  std::vector<std::vector<double>> columns;
  file.ReadColumns(N, "rr", columns);
  sigma = std::move(columns[0]);
  epsilon = std::move(columns[1]);
  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* c) {
    // s = sigma_ij^2 without a square root: sigma_ij^6 = s^3.
    const double s = sigma[i] * sigma[j];
    const double s3 = s * s * s;
    const double eps4 = 4.0 * std::sqrt(epsilon[i] * epsilon[j]);
    c[0] = eps4 * s3;
    c[1] = eps4 * s3 * s3;
  });
}

double ForceFieldLennardJones::EnergyGrad(const std::vector<double>& x,
                                          std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  // With t6 = c6 / r^6 and t12 = c12 / r^12 the pair energy is t12 - t6 and
  // dE/dr / r = (6 t6 - 12 t12) / r^2. Written with w = c12 / r^6 and
  // v = w - c6 that is e = v / r^6 and dE/dr / r = -6 (w + v) / r^8: h
  // carries (w + v) / r^8 and the factor -6 is applied once to the gradient.
  double energy = 0.0;
  kernels::PairSum<false>(
      x, N, pairs, -6.0,
      [](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
        const Lanes ir2 = 1.0 / r2;
        const Lanes ir4 = ir2 * ir2;
        const Lanes ir6 = ir4 * ir2;
        const Lanes w = c[1] * ir6;
        const Lanes v = w - c[0];
        e = ir6 * v;
        h = (ir4 * ir4) * (w + v);
        return kernels::LaneMask{};
      },
      energy, g);
  return energy;
}

}  // namespace melliflux
