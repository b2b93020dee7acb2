#include "ForceFieldGirifalco.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

namespace {
// The pair terms depend on the distance alone.
const kernels::PairRows<0> kNoConstants;
// Shells that touch or overlap (s <= 1) lie where the smeared 6-12 sum has
// its pole and then falls to minus infinity: a search would push molecules
// into each other. Such a configuration gets this energy and no gradient,
// as the Born-Mayer potential treats its close contacts.
constexpr double kOverlapEnergy = 99999999.0;
}  // namespace

ForceFieldGirifalco::ForceFieldGirifalco(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  const std::vector<double> values = file.ReadNumbers("irrr");
  nC = values[0];
  A = values[1];
  B = values[2];
  d = values[3];
  DOF = 3 * N;
}

double ForceFieldGirifalco::EnergyGrad(const std::vector<double>& x,
                                       std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  const double diameter = 2.0 * d;
  const double d2 = diameter * diameter;
  const double d6 = d2 * d2 * d2;
  const double alpha = nC * nC * A / (12.0 * d6);
  const double beta = nC * nC * B / (90.0 * d6 * d6);
  const double inverseD = 1.0 / diameter;
  const double inverseD2 = 1.0 / d2;
  double energy = 0.0;
  const bool apart = kernels::PairSum<true>(
      x, N, kNoConstants, 1.0,
      [=](const Lanes& r2, const Lanes*, Lanes& e, Lanes& h) {
        const Lanes s = kernels::SqrtLanes(r2) * inverseD;
        const Lanes is = 1.0 / s;
        const Lanes im = 1.0 / (s - 1.0);
        const Lanes ip = 1.0 / (s + 1.0);
        const Lanes is2 = is * is;
        const Lanes is3 = is2 * is;
        const Lanes is4 = is2 * is2;
        const Lanes is10 = is4 * is4 * is2;
        const Lanes im3 = im * im * im;
        const Lanes ip3 = ip * ip * ip;
        const Lanes im9 = im3 * im3 * im3;
        const Lanes ip9 = ip3 * ip3 * ip3;
        const Lanes attraction = is * im3 + is * ip3 - 2.0 * is4;
        const Lanes repulsion = is * im9 + is * ip9 - 2.0 * is10;
        e = -alpha * attraction + beta * repulsion;
        // dE/dr / r = (1 / (D^2 s)) dE/ds
        const Lanes dAttraction = is3 * im3 + 3.0 * is2 * im3 * im + is3 * ip3 +
                                  3.0 * is2 * ip3 * ip - 8.0 * is4 * is2;
        const Lanes dRepulsion = is3 * im9 + 9.0 * is2 * im9 * im + is3 * ip9 +
                                 9.0 * is2 * ip9 * ip - 20.0 * is10 * is2;
        h = inverseD2 * (alpha * dAttraction - beta * dRepulsion);
        return s <= kernels::Splat(1.0);
      },
      energy, g);
  // Overlapping shells: g is still all zeros.
  return apart ? energy : kOverlapEnergy;
}

}  // namespace melliflux
