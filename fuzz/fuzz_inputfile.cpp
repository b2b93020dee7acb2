// The ten-line input file of atomopt: whatever it accepts has positive
// counts and a positive, finite amplitude.

#include <cstdint>

#include "FuzzSupport.h"
#include "MellifluxInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("input.inp");
  const std::string& path = file.Write(data, size);
  fuzz::Accepts([&] {
    const MellifluxInput input(path);
    fuzz::RequireFinite(input.abc.amplitude, "amplitude");
    if (input.atomCount <= 0 || input.abc.populationSize <= 0 ||
        input.abc.maximalGeneration <= 0 || input.abc.scoutLimit <= 0 ||
        input.abc.savedMinima <= 0 || !(input.abc.amplitude > 0.0)) {
      std::fprintf(stderr, "FINDING: a count or the amplitude accepted not positive\n");
      std::abort();
    }
  });
  return 0;
}
