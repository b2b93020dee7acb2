// The output file of the external-program protocol as atomopt reads it
// back, under every combination of tolerated failures (the input's last
// byte picks one). Accepted energies and coordinates must be finite.

#include <cstdint>

#include "ExchangeProtocol.h"
#include "FuzzSupport.h"
#include "LineGrammar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("job.out");
  const unsigned tolerated = size == 0 ? 0u : data[size - 1] % 4u;
  const std::string& path = file.Write(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  int atoms = 0;
  if (!MatchInteger(text.substr(0, text.find('\n')), atoms) || atoms < 0 || atoms > 4096) {
    atoms = 3;
  }
  ExchangeOutput out;
  if (fuzz::Accepts([&] { out = ReadExchangeOutput(path, atoms, tolerated); })) {
    if (out.energyRead) fuzz::RequireFinite(out.energy, "external energy");
    for (double v : out.coordinates) fuzz::RequireFinite(v, "external coordinate");
    if (out.countRead && out.coordinates.size() != 3 * static_cast<std::size_t>(atoms)) {
      std::fprintf(stderr, "FINDING: output read with the wrong atom count\n");
      std::abort();
    }
  }
  return 0;
}
