#include "ForceFieldCoulombLennardJones.h"

#include <cmath>

#include "ParameterFile.h"

namespace melliflux {

ForceFieldCoulombLennardJones::ForceFieldCoulombLennardJones(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  std::vector<std::vector<double>> columns;
  file.ReadColumns(N, "rrr", columns);
  q = std::move(columns[0]);
  sigma = std::move(columns[1]);
  epsilon = std::move(columns[2]);

  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* c) {
    // s = sigma_ij^2 without a square root: sigma_ij^6 = s^3.
    const double s = sigma[i] * sigma[j];
    const double s3 = s * s * s;
    const double eps4 = 4.0 * std::sqrt(epsilon[i] * epsilon[j]);
    c[0] = eps4 * s3;
    c[1] = eps4 * s3 * s3;
    c[2] = q[i] * q[j];
  });
}

double ForceFieldCoulombLennardJones::EnergyGrad(const std::vector<double>& x,
                                                 std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  // The Lennard-Jones part as in ForceFieldLennardJones, with h carrying
  // dE/dr / r divided by -6; the Coulomb term qq/r adds -qq/r^3 to
  // dE/dr / r, that is qq/(6 r^3) to h.
  double energy = 0.0;
  kernels::PairSum<false>(
      x, N, pairs, -6.0,
      [](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
        const Lanes ir2 = 1.0 / r2;
        const Lanes ir = kernels::SqrtLanes(ir2);
        const Lanes ir4 = ir2 * ir2;
        const Lanes ir6 = ir4 * ir2;
        const Lanes w = c[1] * ir6;
        const Lanes v = w - c[0];
        const Lanes coulomb = c[2] * ir;
        e = ir6 * v + coulomb;
        h = (ir4 * ir4) * (w + v) + (1.0 / 6.0) * (coulomb * ir2);
        return kernels::LaneMask{};
      },
      energy, g);
  return energy;
}

}  // namespace melliflux
