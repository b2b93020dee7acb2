// The seven-line input file of rigidopt: whatever it accepts has positive
// counts, a positive finite amplitude and the two file names.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "RigidInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("rigid.inp");
  const std::string& path = file.Write(data, size);
  fuzz::Accepts([&] {
    const RigidInput input(path);
    fuzz::RequireFinite(input.abc.amplitude, "amplitude");
    if (input.abc.populationSize <= 0 || input.abc.maximalGeneration <= 0 ||
        input.abc.scoutLimit <= 0 || input.abc.savedMinima <= 0 ||
        !(input.abc.amplitude > 0.0) || input.clusterFileName.empty() ||
        input.resultFileName.empty()) {
      std::fprintf(stderr, "FINDING: a count, the amplitude or a name accepted unusable\n");
      std::abort();
    }
  });
  return 0;
}
