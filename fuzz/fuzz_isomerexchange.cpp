// The output file of a calculation as isomerscan reads it back, tolerating
// a failed job (no count, or no energy). The cluster's atom count comes
// from the input's first line when it is a small positive number. A
// calculation read back has a finite energy and the status "Succeed", or a
// NaN energy and a status without control characters; its coordinates are
// finite and as many as the atoms.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CalculationEngine.h"
#include "FuzzSupport.h"
#include "LineGrammar.h"
#include "tinyfun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("job.ooooout");
  const std::string& path = file.Write(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  int atoms = 0;
  if (!MatchInteger(text.substr(0, text.find('\n')), atoms) || atoms < 1 || atoms > 4096) {
    atoms = 3;
  }
  Cluster cluster;
  cluster.SetN(atoms);
  cluster.SetSymbols(std::vector<std::string>(static_cast<std::size_t>(atoms), "C"));
  cluster.SetX(std::vector<double>(3 * static_cast<std::size_t>(atoms), 1.0));
  cluster.SetEnergy(0.0);
  std::string status;
  if (!fuzz::Accepts([&] { CalculationEngine().ReadOutputXYZFile(cluster, status, path); })) {
    return 0;
  }
  const bool succeeded = status == CalculationEngine::SucceedStatus;
  if (succeeded) {
    fuzz::RequireFinite(cluster.GetEnergy(), "calculation energy");
  } else if (!std::isnan(cluster.GetEnergy())) {
    std::fprintf(stderr, "FINDING: a failed calculation kept an energy\n");
    std::abort();
  }
  // Text with no control character left is its own visible form.
  if (VisibleControls(status) != status) {
    std::fprintf(stderr, "FINDING: a control character in the status text\n");
    std::abort();
  }
  if (cluster.GetX().size() != 3 * static_cast<std::size_t>(atoms)) {
    std::fprintf(stderr, "FINDING: coordinates of the wrong length\n");
    std::abort();
  }
  for (double v : cluster.GetX()) fuzz::RequireFinite(v, "calculation coordinate");
  return 0;
}
