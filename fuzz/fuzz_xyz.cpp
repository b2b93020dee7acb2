// XYZ structure files as atomopt loads a seed: the cluster takes the atom
// count of the file's first line when it is a modest one, so that the atom
// lines are read too. Accepted coordinates must be finite.

#include <cstdint>

#include "AtomCluster.h"
#include "ForceFieldLennardJones.h"
#include "FuzzSupport.h"
#include "LineGrammar.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("seed.xyz");
  const std::string& path = file.Write(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  int count = 0;
  const std::string first = text.substr(0, text.find('\n'));
  if (!MatchInteger(first, count) || count < 1 || count > 4096) count = 1;
  AtomCluster<ForceFieldLennardJones> cluster(count);
  if (fuzz::Accepts([&] { cluster.Load(path); })) {
    if (cluster.coordinates.size() != 3 * static_cast<std::size_t>(count) ||
        cluster.elements.size() != static_cast<std::size_t>(count)) {
      std::fprintf(stderr, "FINDING: loaded cluster of the wrong size\n");
      std::abort();
    }
    for (double v : cluster.coordinates) fuzz::RequireFinite(v, "seed coordinate");
  }
  return 0;
}
