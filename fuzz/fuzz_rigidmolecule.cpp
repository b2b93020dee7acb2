// A molecule file of rigidopt (XYZ block, force-field name, one parameter
// line per site). Whatever it accepts has as many sites as its count says,
// every coordinate and parameter finite and within the bounds of physical
// sense, a non-negative epsilon and its sites centred.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "RigidMolecule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("molecule.xyz");
  const std::string& path = file.Write(data, size);
  RigidMolecule m;
  if (!fuzz::Accepts([&] { m.LoadMolecule(path); })) return 0;
  const int n = m.GetNAtoms();
  const std::vector<double>& x = m.GetInternalCoordinates();
  const std::vector<SiteParameters>& p = m.GetSiteParameters();
  if (n < 1 || x.size() != 3 * static_cast<std::size_t>(n) ||
      p.size() != static_cast<std::size_t>(n) ||
      m.GetSymbols().size() != static_cast<std::size_t>(n)) {
    std::fprintf(stderr, "FINDING: a molecule read with the wrong number of sites\n");
    std::abort();
  }
  for (double v : x) fuzz::RequireFinite(v, "site coordinate");
  for (const SiteParameters& s : p) {
    fuzz::RequireFinite(s.charge, "site charge");
    fuzz::RequireFinite(s.epsilon, "site epsilon");
    fuzz::RequireFinite(s.sigma, "site sigma");
  }
  double centre[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) {
    const double q = p[i].charge, eps = p[i].epsilon, sigma = p[i].sigma;
    if (!(std::fabs(q) <= RigidMolecule::kMaxCharge) || !(eps >= 0.0) ||
        !(eps <= RigidMolecule::kMaxEpsilon) || !(std::fabs(sigma) <= RigidMolecule::kMaxSigma)) {
      std::fprintf(stderr, "FINDING: site parameters beyond their bounds accepted\n");
      std::abort();
    }
    for (int d = 0; d < 3; ++d) centre[d] += x[3 * i + d] / n;
  }
  for (double c : centre) {
    if (!(std::fabs(c) <= 1e-6 * RigidMolecule::kMaxCoordinate)) {
      std::fprintf(stderr, "FINDING: a molecule not centred (%g)\n", c);
      std::abort();
    }
  }
  return 0;
}
