// The isomer sorting over structure files as the isomers tool reads them:
// the input is a structure file, sorted together with itself turned and
// renumbered (a duplicate, by definition) and with its coordinates scaled
// by two. Every structure must land in exactly one place (an isomer, a set
// of fragments or the failed list), the copy of a one-part structure in
// the isomer of the original, and every RMSD must be finite.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "IsomerSorting.h"
#include "ResultFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("0.xyz");
  const std::string& path = file.Write(data, size);
  Structure s;
  if (!fuzz::Accepts([&] { s = ReadStructureFile(path, "Calculation 0", 0); })) return 0;
  // The sorting is quadratic in the atoms; big files say nothing new.
  if (s.symbols.size() > 64) return 0;
  IsomerCandidate original{"0", s.hasEnergy ? s.energy : std::nan(""), false, s.symbols,
                           s.coordinates};
  IsomerCandidate turned = original;
  turned.name = "1";
  turned.symbols.clear();
  turned.coordinates.clear();
  for (std::size_t i = s.symbols.size(); i-- > 0;) {
    turned.symbols.push_back(s.symbols[i]);
    // A quarter turn about z.
    turned.coordinates.push_back(-s.coordinates[3 * i + 1]);
    turned.coordinates.push_back(s.coordinates[3 * i]);
    turned.coordinates.push_back(s.coordinates[3 * i + 2]);
  }
  IsomerCandidate scaled = original;
  scaled.name = "2";
  for (double& x : scaled.coordinates) x *= 2.0;
  const std::vector<IsomerCandidate> candidates{original, turned, scaled};
  const IsomerSortOptions options;
  const IsomerSorting sorting = SortIsomers(candidates, options);
  std::vector<int> seen(candidates.size(), 0);
  for (const Isomer& isomer : sorting.isomers) {
    for (int i : isomer.structures) ++seen[i];
    for (const Conformer& c : isomer.conformers) {
      if (!std::isfinite(c.rmsd)) {
        std::fprintf(stderr, "FINDING: RMSD %g\n", c.rmsd);
        std::abort();
      }
    }
  }
  for (const FragmentSet& f : sorting.fragments) {
    for (int i : f.structures) ++seen[i];
  }
  for (int i : sorting.failed) ++seen[i];
  for (int n : seen) {
    if (n != 1) {
      std::fprintf(stderr, "FINDING: a structure sorted %d times\n", n);
      std::abort();
    }
  }
  // The turned copy has the same bonds: the same isomer or the same set of fragments.
  if (sorting.failed.empty()) {
    bool together = false;
    for (const Isomer& isomer : sorting.isomers) {
      int both = 0;
      for (int i : isomer.structures) both += i < 2;
      together = together || both == 2;
    }
    for (const FragmentSet& f : sorting.fragments) {
      int both = 0;
      for (int i : f.structures) both += i < 2;
      together = together || both == 2;
    }
    if (!together) {
      std::fprintf(stderr, "FINDING: a turned copy sorted apart\n");
      std::abort();
    }
  }
  IsomerTable("fuzz", candidates, sorting, options);
  return 0;
}
