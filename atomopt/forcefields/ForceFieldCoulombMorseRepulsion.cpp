/*
 * Evaluates charged pairs with a Morse well and a steep r^-12 wall. Construction reads the atom
 * lines, then the pair lines, and packs both into the coefficient rows that EnergyGrad hands to
 * PairSum.
 */
#include "ForceFieldCoulombMorseRepulsion.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

ForceFieldCoulombMorseRepulsion::ForceFieldCoulombMorseRepulsion(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  std::vector<std::vector<double>> columns;
  file.ReadColumns(N, "r", columns);
  q = std::move(columns[0]);
  // The file order matters: for N = 3 these are three lines, for pairs (1,2), (1,3) and (2,3).
  file.ReadColumns(kernels::PairCount(N), "rrrr", columns);
  D = std::move(columns[0]);
  alpha = std::move(columns[1]);
  rho = std::move(columns[2]);
  C = std::move(columns[3]);
  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* c) {
    const std::size_t k = kernels::PairNumber(N, i, j);
    c[0] = q[i] * q[j];
    c[1] = D[k];
    c[2] = alpha[k];
    c[3] = rho[k];
    c[4] = C[k];
  });
}

double ForceFieldCoulombMorseRepulsion::EnergyGrad(const std::vector<double>& x,
                                                   std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  double energy = 0.0;
  kernels::PairSum<false>(
      x, N, pairs, 1.0,
      [](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
        const Lanes r = kernels::SqrtLanes(r2);
        const Lanes ir = 1.0 / r;
        const Lanes ir2 = ir * ir;
        const Lanes ir6 = ir2 * ir2 * ir2;
        const Lanes coulomb = c[0] * ir;
        const Lanes repulsion = c[4] * (ir6 * ir6);
        // At r = rho, f is 1, so the Morse part is D(1 - 2) = -D and its slope, proportional to
        // f*f - f, is 0.
        const Lanes f = kernels::ExpLanes(-c[2] * (r - c[3]));
        e = coulomb + c[1] * (f * f - 2.0 * f) + repulsion;
        h = (-coulomb * ir - 2.0 * c[2] * c[1] * (f * f - f) - 12.0 * repulsion * ir) * ir;
        // An empty mask flags no pair, which is why the result of PairSum is ignored.
        return kernels::LaneMask{};
      },
      energy, g);
  return energy;
}

}  // namespace melliflux
