// The isomer sorting of 1000 structures of 30 atoms (1-nonanol, C9H20O):
// conformers from CCCC and CCCO torsions of 60, 180 or 300 degrees drawn at
// random, energies from the number of gauche torsions (3.8 kJ/mol each, in
// hartree), so that many structures share an energy and must be told apart
// by their RMSD; one in ten has its C-O bond stretched to 3 A (fragments).
//   build/bench/bench_isomers

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "IsomerSorting.h"
#include "MoleculeBuilder.h"

namespace {

using melliflux::IsomerCandidate;
using melliflux::test::Molecule;

Molecule Nonanol(const std::vector<double>& torsions, double rCO) {
  Molecule m;
  std::vector<int> c{m.Add("C")};
  c.push_back(m.Add("C", c[0], 1.53));
  c.push_back(m.Add("C", c[1], 1.53, c[0], 112.0));
  for (int k = 3; k < 9; ++k)
    c.push_back(m.Add("C", c[k - 1], 1.53, c[k - 2], 112.0, c[k - 3], torsions[k - 3]));
  const int o = m.Add("O", c[8], rCO, c[7], 109.5, c[6], torsions[6]);
  for (double d : {60.0, 180.0, 300.0}) m.Add("H", c[0], 1.09, c[1], 110.0, c[2], d);
  for (int k = 1; k < 9; ++k) {
    const int next = k < 8 ? c[k + 1] : o;
    m.Add("H", c[k], 1.09, c[k - 1], 109.0, next, 120.0);
    m.Add("H", c[k], 1.09, c[k - 1], 109.0, next, 240.0);
  }
  m.Add("H", o, 0.96, c[8], 108.5, c[7], 180.0);
  return m;
}

std::vector<IsomerCandidate> Structures(int count) {
  std::mt19937 engine(2026);
  std::uniform_int_distribution<int> pick(0, 2);
  const double choices[3] = {60.0, 180.0, 300.0};
  const double kJ = 1.0 / 2625.4996394799;
  std::vector<IsomerCandidate> out;
  for (int i = 0; i < count; ++i) {
    std::vector<double> torsions;
    int gauche = 0;
    for (int k = 0; k < 7; ++k) {
      const int p = pick(engine);
      torsions.push_back(choices[p]);
      gauche += p != 1;
    }
    const bool broken = i % 10 == 9;
    const Molecule m = Nonanol(torsions, broken ? 3.0 : 1.43);
    out.push_back({std::to_string(i), -30.0 + gauche * 3.8 * kJ + (broken ? 0.1 : 0.0), false,
                   m.symbols, m.xyz});
  }
  return out;
}

void BM_SortIsomers(benchmark::State& state) {
  const std::vector<IsomerCandidate> structures = Structures(static_cast<int>(state.range(0)));
  const melliflux::IsomerSortOptions options;
  for (auto _ : state) {
    const melliflux::IsomerSorting sorting = SortIsomers(structures, options);
    benchmark::DoNotOptimize(sorting.isomers.size());
    state.counters["conformers"] = sorting.Conformers();
    state.counters["duplicates"] = sorting.Duplicates();
    state.counters["fragments"] = sorting.FragmentStructures();
  }
}
BENCHMARK(BM_SortIsomers)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
