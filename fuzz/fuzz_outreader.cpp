// outreader's reading of a Gaussian log: an accepted energy and every
// accepted coordinate must be finite.

#include <cstdint>

#include "FuzzSupport.h"
#include "OutReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("job.log");
  const std::string& path = file.Write(data, size);
  double energy = 0.0;
  std::vector<double> coordinates;
  if (fuzz::Accepts([&] { ReadGaussianOutput(path, energy, coordinates); })) {
    fuzz::RequireFinite(energy, "log energy");
    for (double v : coordinates) fuzz::RequireFinite(v, "log coordinate");
    if (coordinates.size() % 3 != 0) {
      std::fprintf(stderr, "FINDING: coordinates not in threes\n");
      std::abort();
    }
  }
  return 0;
}
