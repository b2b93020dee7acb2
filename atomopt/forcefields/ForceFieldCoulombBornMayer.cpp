/*
 * Sums a Coulomb term and an exponential repulsion over the atom pairs. The constructor folds
 * charges and pair parameters into per-pair coefficients once, and EnergyGrad only reads them,
 * passing PairSum a formula that handles several pairs at a time. One pair that is too close
 * replaces the whole sum by a fixed energy.
 */
#include "ForceFieldCoulombBornMayer.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

namespace {
// e^2 / (4 pi eps0) in eV * Angstrom.
constexpr double kCoulomb = 14.39964489639186;
// Pairs closer than this (Angstrom) mark a failed configuration.
constexpr double kCloseContact = 0.5;
constexpr double kCloseContactEnergy = 99999999.0;
}  // namespace

ForceFieldCoulombBornMayer::ForceFieldCoulombBornMayer(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  std::vector<std::vector<double>> columns;
  file.ReadColumns(N, "r", columns);
  // Moved out first, because the next read refills columns with the pair lines.
  q = std::move(columns[0]);
  file.ReadColumns(kernels::PairCount(N), "rr", columns);
  B = std::move(columns[0]);
  rho = std::move(columns[1]);
  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* c) {
    const std::size_t k = kernels::PairNumber(N, i, j);
    c[0] = kCoulomb * q[i] * q[j];
    c[1] = B[k];
    // Stored as a reciprocal so that the exponent costs a multiplication per pair, not a division.
    c[2] = 1.0 / rho[k];
  });
}

double ForceFieldCoulombBornMayer::EnergyGrad(const std::vector<double>& x,
                                              std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  double energy = 0.0;
  const bool ordinary = kernels::PairSum<false>(
      x, N, pairs, 1.0,
      [](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
        const Lanes r = kernels::SqrtLanes(r2);
        const Lanes ir = 1.0 / r;
        const Lanes coulomb = c[0] * ir;
        const Lanes repulsion = c[1] * kernels::ExpLanes(-r * c[2]);
        e = coulomb + repulsion;
        // dE/dr divided by r, so that multiplying by a coordinate difference gives a gradient
        // entry.
        h = (-coulomb * ir - repulsion * c[2]) * ir;
        return r < kernels::Splat(kCloseContact);
      },
      energy, g);
  // A close pair: g is still all zeros.
  return ordinary ? energy : kCloseContactEnergy;
}

}  // namespace melliflux
