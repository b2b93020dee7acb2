// A cluster file of rigidopt (the input up to its first NUL byte) with the
// molecule file "m.xyz" it may name (the rest), both in a scratch directory
// that the target works in; any other name fails to open. Whatever it
// accepts has as many molecules as its components add up to, every pose
// finite, and a finite energy of zero until one is computed.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "RMCluster.h"

namespace {

// A directory of this process to work in, with the molecule file's name fixed.
const std::string& WorkDirectory() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/melliflux-fuzz-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  WorkDirectory();
  std::string cluster, molecule;
  fuzz::SplitAtNul(data, size, cluster, molecule);
  static const fuzz::ScratchFile clusterFile("cluster.cluster");
  clusterFile.Write(cluster);
  if (std::FILE* f = std::fopen("m.xyz", "wb")) {
    std::fwrite(molecule.data(), 1, molecule.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }
  RMCluster c;
  if (!fuzz::Accepts([&] { c.LoadRMCluster(clusterFile.Path()); })) return 0;
  long long molecules = 0;
  for (const auto& component : c.GetComponents()) molecules += component.second;
  if (molecules != c.GetNRigidMolecules() ||
      static_cast<std::size_t>(molecules) != c.GetRigidMolecules().size() ||
      molecules > RMCluster::kMaxMolecules || c.GetNSites() > RMCluster::kMaxSites) {
    std::fprintf(stderr, "FINDING: a cluster read with the wrong number of molecules\n");
    std::abort();
  }
  for (double v : c.GeteCoords()) fuzz::RequireFinite(v, "pose");
  fuzz::RequireFinite(c.GetEnergy(), "cluster energy");
  return 0;
}
