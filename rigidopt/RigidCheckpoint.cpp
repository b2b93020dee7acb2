/*
 * Converts clusters to and from the records of a checkpoint. RigidHeader identifies the molecules
 * by component list and model fingerprint and checks both against a given cluster; RigidPoses
 * carries coordinates with their energy.
 */
#include "RigidCheckpoint.h"

#include <cstdint>
#include <cstdio>

namespace melliflux {

namespace {

// Works on the bytes of the doubles, so 0.0 and -0.0 count as different input.
std::uint64_t Bits(const std::vector<double>& v, std::uint64_t h) {
  return Fingerprint(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double), h);
}

}  // namespace

RigidHeader RigidHeader::Of(const RMCluster& c) {
  RigidHeader h;
  h.components = c.GetComponents();
  h.models = Models(c);
  return h;
}

void RigidHeader::Check(const CheckpointReader& r, const RMCluster& like,
                        const std::string& clusterFile) const {
  if (components != like.GetComponents()) {
    r.Misfit("its molecules differ from those that [ %s ] names.", clusterFile.c_str());
  }
  if (models != Models(like)) {
    r.Misfit("the sites or parameters of its molecules differ from those of [ %s ].",
             clusterFile.c_str());
  }
}

std::string RigidHeader::Models(const RMCluster& c) {
  std::uint64_t h = Fingerprint("", 0);
  for (const RigidMolecule& m : c.GetRigidMolecules()) {
    // The extra byte is the terminator, which keeps "C", "l" apart from "Cl".
    for (const std::string& s : m.GetSymbols()) h = Fingerprint(s.data(), s.size() + 1, h);
    h = Bits(m.GetInternalCoordinates(), h);
    for (const SiteParameters& p : m.GetSiteParameters()) {
      h = Bits({p.charge, p.epsilon, p.sigma}, h);
    }
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

RigidPoses RigidPoses::Of(int molecules) {
  RigidPoses p;
  p.x.assign(6 * static_cast<std::size_t>(molecules), 0.0);
  return p;
}

void RigidPoses::Take(const RMCluster& c) {
  energy = c.GetEnergy();
  x.resize(6 * static_cast<std::size_t>(c.GetNRigidMolecules()));
  c.GeteCoordsArray(x.data());
}

// x must hold six values for each molecule of c, since no length is passed. Setting coordinates
// leaves the old energy, so it is replaced too.
void RigidPoses::Give(RMCluster& c) const {
  c.SeteCoordsArray(x.data());
  c.SetEnergy(energy);
}

}  // namespace melliflux
