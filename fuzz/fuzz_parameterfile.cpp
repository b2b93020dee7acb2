// Force-field parameter files and the external program's command file: the
// input's first byte picks one of the ten force fields that read their file
// alone (the socket force field also listens, which has no place here), the
// rest is the file. A file that is accepted is checked line by line: every number on the
// lines its layout reads must be finite. The analytic force fields of up to
// 40 atoms then evaluate one configuration, so that the kernels run on
// whatever parameters were accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ForceFieldTable.h"
#include "FuzzSupport.h"
#include "LineGrammar.h"
#include "TextFile.h"

namespace {

// Lines after the count line that a file of the force field holds: global
// lines, then per atom, then per pair.
struct Layout {
  int global;
  int perAtom;
  int perPair;
};

// In the order of the force-field table.
constexpr Layout kLayouts[] = {
    {0, 1, 0},  // LennardJones: sigma epsilon
    {0, 1, 0},  // CoulombLennardJones: q sigma epsilon
    {1, 0, 1},  // Morse: power; epsilon beta r0
    {0, 1, 1},  // CoulombBornMayer: q; B rho
    {0, 1, 1},  // CoulombMorseRepulsion: q; D alpha rho C
    {1, 0, 0},  // Girifalco: nC A B d
    {1, 0, 0},  // Dzugutov: a alpha kF b sigma m rC V0
    {0, 0, 1},  // Gupta: A xi d p q
    {1, 0, 1},  // SuttonChen: p q; epsilon a c
    {0, 0, 0},  // ExternalProgram: commands only
    {0, 0, 0},  // Socket: not fuzzed here
};

void RequireFiniteNumbers(const std::string& line) {
  std::string token;
  for (std::size_t at = 0; at <= line.size(); ++at) {
    if (at == line.size() || line[at] == ' ' || line[at] == '\t') {
      double value = 0.0;
      if (!token.empty() && melliflux::MatchReal(token, value)) {
        melliflux::fuzz::RequireFinite(value, "parameter");
      }
      token.clear();
    } else {
      token += line[at];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  if (size == 0) return 0;
  static const fuzz::ScratchFile file("parameters.txt");
  const std::size_t type = data[0] % kForceFieldTable.size();
  const std::string& path = file.Write(data + 1, size - 1);
  const ForceFieldEntry& entry = kForceFieldTable[type];
  VisitForceField(entry, [&](auto tag) {
    using FF = typename decltype(tag)::type;
    if constexpr (std::is_constructible_v<FF, const std::string&>) {
    std::optional<FF> ff;
    if (!fuzz::Accepts([&] { ff.emplace(path); })) return;
    const long long n = ff->GetN();
    const Layout layout = kLayouts[type];
    const long long read = 1 + layout.global + layout.perAtom * n + layout.perPair * n * (n - 1) / 2;
    const std::vector<std::string> lines =
        SplitLines(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    for (long long k = 1; k < read && k < static_cast<long long>(lines.size()); ++k) {
      RequireFiniteNumbers(lines[static_cast<std::size_t>(k)]);
    }
    if constexpr (!std::is_same_v<FF, ForceFieldExternalProgram>) {
      if (n > 40) return;
      // Atoms on a simple cubic grid of spacing 1.1.
      std::vector<double> x;
      for (long long i = 0; i < n; ++i) {
        x.insert(x.end(), {1.1 * static_cast<double>(i % 4), 1.1 * static_cast<double>(i / 4 % 4),
                           1.1 * static_cast<double>(i / 16)});
      }
      std::vector<double> g;
      fuzz::Accepts([&] { ff->EnergyGrad(x, g); });
    }
    }
  });
  return 0;
}
