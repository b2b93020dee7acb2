// One EnergyGrad call of each analytic potential on compact, relaxed-looking
// clusters of 13, 38, 75 and 150 atoms: the first N sites of a close packing
// (rock salt for the ionic potentials) at the potential's equilibrium
// spacing, each moved by a small random offset. The counter "per_pair" is
// the time of one call divided by the number of atom pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ForceFieldCoulombBornMayer.h"
#include "ForceFieldCoulombLennardJones.h"
#include "ForceFieldCoulombMorseRepulsion.h"
#include "ForceFieldDzugutov.h"
#include "ForceFieldGirifalco.h"
#include "ForceFieldGupta.h"
#include "ForceFieldLennardJones.h"
#include "ForceFieldMorse.h"
#include "ForceFieldSuttonChen.h"

namespace {

using melliflux::ForceField;

struct Site {
  std::array<double, 3> r;
  int parity;  // (i + j + k) mod 2 on the cubic grid: the ion's sign in rock salt
};

// The n sites closest to the origin of an fcc lattice (rockSalt = false,
// nearest-neighbour distance 1) or of a simple cubic one (rockSalt = true,
// spacing 1), ties broken by a fixed order so the cluster is reproducible.
std::vector<Site> CompactSites(int n, bool rockSalt) {
  std::vector<Site> sites;
  const int m = 8;
  for (int i = -m; i <= m; ++i) {
    for (int j = -m; j <= m; ++j) {
      for (int k = -m; k <= m; ++k) {
        const int parity = ((i + j + k) % 2 + 2) % 2;
        if (!rockSalt && parity != 0) continue;  // fcc = even sites of the cubic grid
        const double scale = rockSalt ? 1.0 : 1.0 / std::sqrt(2.0);
        sites.push_back({{i * scale, j * scale, k * scale}, parity});
      }
    }
  }
  std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    const double ra = a.r[0] * a.r[0] + a.r[1] * a.r[1] + a.r[2] * a.r[2];
    const double rb = b.r[0] * b.r[0] + b.r[1] * b.r[1] + b.r[2] * b.r[2];
    return ra < rb - 1e-9;
  });
  sites.resize(static_cast<std::size_t>(n));
  return sites;
}

// Site coordinates times spacing, each moved by up to 2% of the spacing.
std::vector<double> Configuration(const std::vector<Site>& sites, double spacing) {
  std::mt19937 engine(20240611u);
  std::uniform_real_distribution<double> jitter(-0.02 * spacing, 0.02 * spacing);
  std::vector<double> x;
  for (const Site& s : sites) {
    for (double c : s.r) x.push_back(c * spacing + jitter(engine));
  }
  return x;
}

struct Potential {
  const char* name;
  bool rockSalt;
  double spacing;
  // Parameter-file text for the given sites.
  std::function<std::string(const std::vector<Site>&)> parameters;
  std::function<std::shared_ptr<ForceField>(const std::string&)> make;
};

template <class FF>
std::shared_ptr<ForceField> Make(const std::string& path) {
  return std::make_shared<FF>(path);
}

// Text of per-atom lines (one per site) and per-pair lines (one per pair in
// pair order) after the atom count and the global lines.
std::string File(const std::vector<Site>& sites, const std::string& global,
                 const std::function<std::string(const Site&)>& atom,
                 const std::function<std::string(const Site&, const Site&)>& pair) {
  std::ostringstream out;
  out.precision(17);
  out << sites.size() << "\n" << global;
  if (atom) {
    for (const Site& s : sites) out << atom(s) << "\n";
  }
  if (pair) {
    for (std::size_t i = 0; i + 1 < sites.size(); ++i) {
      for (std::size_t j = i + 1; j < sites.size(); ++j) out << pair(sites[i], sites[j]) << "\n";
    }
  }
  return out.str();
}

std::vector<Potential> Potentials() {
  const double ljMinimum = std::pow(2.0, 1.0 / 6.0);
  return {
      {"LennardJones", false, ljMinimum,
       [](const std::vector<Site>& s) {
         return File(s, "", [](const Site&) { return std::string("1.0 1.0"); }, nullptr);
       },
       Make<melliflux::ForceFieldLennardJones>},
      {"CoulombLennardJones", false, ljMinimum,
       [](const std::vector<Site>& s) {
         int k = 0;
         return File(
             s, "",
             [&k](const Site&) { return std::string(k++ % 2 ? "-0.2" : "0.2") + " 1.0 1.0"; },
             nullptr);
       },
       Make<melliflux::ForceFieldCoulombLennardJones>},
      {"Morse", false, 1.0,
       [](const std::vector<Site>& s) {
         return File(s, "2.0\n", nullptr,
                     [](const Site&, const Site&) { return std::string("1.0 6.0 1.0"); });
       },
       Make<melliflux::ForceFieldMorse>},
      // A power that is not a whole number takes a second exponential.
      {"Morse_p2.5", false, 1.0,
       [](const std::vector<Site>& s) {
         return File(s, "2.5\n", nullptr,
                     [](const Site&, const Site&) { return std::string("1.0 6.0 1.0"); });
       },
       Make<melliflux::ForceFieldMorse>},
      {"CoulombBornMayer", true, 2.82,
       [](const std::vector<Site>& s) {
         return File(
             s, "", [](const Site& a) { return std::string(a.parity ? "-1.0" : "1.0"); },
             [](const Site& a, const Site& b) {
               return std::string(a.parity == b.parity ? "1000.0 0.32" : "1500.0 0.32");
             });
       },
       Make<melliflux::ForceFieldCoulombBornMayer>},
      {"CoulombMorseRepulsion", true, 2.8,
       [](const std::vector<Site>& s) {
         return File(
             s, "", [](const Site& a) { return std::string(a.parity ? "-1.0" : "1.0"); },
             [](const Site&, const Site&) { return std::string("0.1 1.5 2.8 1000.0"); });
       },
       Make<melliflux::ForceFieldCoulombMorseRepulsion>},
      {"Gupta", false, 2.884,
       [](const std::vector<Site>& s) {
         return File(s, "", nullptr, [](const Site&, const Site&) {
           return std::string("0.2061 1.79 2.884 10.229 4.036");
         });
       },
       Make<melliflux::ForceFieldGupta>},
      {"SuttonChen", false, 2.89,
       [](const std::vector<Site>& s) {
         return File(s, "12.0 6.0\n", nullptr, [](const Site&, const Site&) {
           return std::string("0.0025415 4.09 0.367");
         });
       },
       Make<melliflux::ForceFieldSuttonChen>},
      // Exponents that are not whole numbers take the general power through
      // a logarithm and two exponentials.
      {"SuttonChen_p9.3_q6.1", false, 2.55,
       [](const std::vector<Site>& s) {
         return File(s, "9.3 6.1\n", nullptr, [](const Site&, const Site&) {
           return std::string("0.012382 3.61 0.48");
         });
       },
       Make<melliflux::ForceFieldSuttonChen>},
      {"Girifalco", false, 10.05,
       [](const std::vector<Site>& s) {
         return File(s, "60 19.97 34809.0 3.55\n", nullptr, nullptr);
       },
       Make<melliflux::ForceFieldGirifalco>},
      {"Dzugutov", false, 1.1,
       [](const std::vector<Site>& s) {
         return File(s, "1.0 0.0 4.0 1.0 1.0 12.0 2.0 0.0\n", nullptr, nullptr);
       },
       Make<melliflux::ForceFieldDzugutov>},
  };
}

void EnergyGrad(benchmark::State& state, const std::shared_ptr<ForceField>& ff,
                const std::vector<double>& x) {
  std::vector<double> g;
  for (auto _ : state) {
    double energy = ff->EnergyGrad(x, g);
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(g.data());
    benchmark::ClobberMemory();
  }
  const int n = ff->GetN();
  const double pairs = 0.5 * n * (n - 1);
  // The inverted rate of pairs: seconds per pair (shown as e.g. "1.2ns").
  state.counters["per_pair"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/melliflux-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;

  for (const Potential& potential : Potentials()) {
    for (int n : {13, 38, 75, 150}) {
      const std::vector<Site> sites = CompactSites(n, potential.rockSalt);
      const std::string path = dir + "/" + potential.name + "-" + std::to_string(n) + ".txt";
      std::ofstream(path) << potential.parameters(sites);
      const std::shared_ptr<ForceField> ff = potential.make(path);
      const std::vector<double> x = Configuration(sites, potential.spacing);
      benchmark::RegisterBenchmark(
          (std::string(potential.name) + "/" + std::to_string(n)).c_str(),
          [ff, x](benchmark::State& state) { EnergyGrad(state, ff, x); });
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
