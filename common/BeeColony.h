#ifndef MELLIFLUX_COMMON_BEECOLONY_H
#define MELLIFLUX_COMMON_BEECOLONY_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "LogMarkers.h"
#include "tinyfun.h"

namespace melliflux {

// What the steps of one generation achieved, as the progress table counts
// it: nectars that took the structure of an employed bee, of an onlooker,
// and scouts (fresh starts).
struct GenerationCounts {
  int byEM = 0;
  int byOL = 0;
  int bySC = 0;
};

// The machinery that the bee colonies of atomopt and rigidopt share: the
// energy order, the parallel phase loop that counts successes, the
// tournament, the archive merge, the diversity and the progress table. Each
// optimizer keeps its own phase rules and calls these.
//
// A cluster type C offers its energy either as a public member `energy` or
// through `GetEnergy()`.
class BeeColony {
 public:
  // Two energies closer than this are the same energy.
  static constexpr double kTolerance = 1e-5;
  // Stagnant generations before the colony is redeployed around the best.
  static constexpr int kRedeployAfter = 30000;

  // a is lower than b: below it by more than the tolerance.
  static bool Lower(double a, double b) { return a - b < -kTolerance; }
  // The lowest structure of a generation takes the place of the best one.
  template <class C>
  static bool LowerThanBest(const C& best, const C& lowest) {
    return Lower(EnergyOf(lowest), EnergyOf(best));
  }
  // a and b are the same energy.
  static bool Same(double a, double b) { return std::fabs(a - b) < kTolerance; }

  template <class C>
  static double EnergyOf(const C& c) {
    if constexpr (HasEnergyMember<C>::value) {
      return c.energy;
    } else {
      return c.GetEnergy();
    }
  }

  // Runs body(i) for i = 0 .. n-1 as one parallel loop and returns how many
  // calls reported a success; each thread counts privately and adds its
  // count once. Relaxations differ widely in cost, so the iterations are
  // handed out one at a time rather than in fixed blocks, which would leave
  // a thread idle behind a slow block.
  template <class Body>
  static int CountInParallel(int n, Body body) {
    int total = 0;
#pragma omp parallel
    {
      int mine = 0;
#pragma omp for schedule(dynamic, 1)
      for (int i = 0; i < n; ++i) {
        if (body(i)) ++mine;
      }
#pragma omp atomic
      total += mine;
    }
    return total;
  }

  // Sorts clusters by energy, lowest first. The tolerant order is not a
  // strict weak ordering (near-equal energies do not chain), and std::sort
  // with it is undefined; exact energies are, and they never put a
  // tolerantly larger cluster before a tolerantly smaller one. NaN goes last,
  // and equal energies keep their order.
  template <class C>
  static void SortByEnergy(std::vector<C>& v) {
    std::stable_sort(v.begin(), v.end(), [](const C& a, const C& b) {
      const double ea = EnergyOf(a), eb = EnergyOf(b);
      if (std::isnan(ea)) return false;
      if (std::isnan(eb)) return true;
      return ea < eb;
    });
  }

  // The onlookers' tournament over a snapshot of n >= 1 clusters: a random
  // holder meets players - 1 challengers drawn from the others and keeps its
  // place only while it is lower; a challenger within the tolerance wins.
  template <class C>
  static int Tournament(const std::vector<C>& s, int players) {
    const int n = static_cast<int>(s.size());
    int w = static_cast<int>(n * rand01());
    for (int k = 1; k < players; ++k) {
      const int challenger = randnotn(0, n, w);
      if (!Lower(EnergyOf(s[w]), EnergyOf(s[challenger]))) w = challenger;
    }
    return w;
  }

  // Merges candidates into the archive: sorted by energy, one entry per
  // energy (within the tolerance, the lowest first kept), at most maxSize.
  template <class C>
  static void MergeArchive(std::vector<C>& archive, const std::vector<C>& candidates, int maxSize) {
    archive.insert(archive.end(), candidates.begin(), candidates.end());
    SortByEnergy(archive);
    std::vector<C> kept;
    kept.reserve(
        std::min<std::size_t>(archive.size(), static_cast<std::size_t>(std::max(0, maxSize))));
    for (C& c : archive) {
      if (static_cast<int>(kept.size()) >= maxSize) break;
      if (!kept.empty() && Same(EnergyOf(c), EnergyOf(kept.back()))) continue;
      kept.push_back(std::move(c));
    }
    archive = std::move(kept);
  }

  // The end of generation g (0-based) of a search over population: the
  // spread of the energies, the archive, the table row and, when the lowest
  // structure takes the place of best (replaces(best, lowest): as a rule
  // when it is lower), the new best (true). bestChanged says that best is to
  // be saved (save(best)); it is saved once per change, since rewriting the
  // same content would make every generation wait on the file system.
  // sorted is the caller's scratch.
  template <class C, class Replaces, class Save>
  static bool EndGeneration(const std::vector<C>& population, std::vector<C>& archive,
                            std::vector<C>& sorted, int g, const GenerationCounts& counts,
                            int savedMinima, C& best, bool& bestChanged, Replaces replaces,
                            Save save) {
    const double diversity = Diversity(population);
    sorted = population;
    SortByEnergy(sorted);
    const double minE = EnergyOf(sorted.front());
    const double maxE = EnergyOf(sorted.back());
    const bool improved = replaces(best, sorted.front());
    if (improved) {
      best = sorted.front();
      bestChanged = true;
    }
    MergeArchive(archive, sorted, savedMinima);
    PrintRow(g + 1, diversity, maxE, minE, counts.byEM, counts.byOL, counts.bySC);
    if (bestChanged) {
      save(best);
      bestChanged = false;
    }
    return improved;
  }

  // Population standard deviation of the energies.
  template <class C>
  static double Diversity(const std::vector<C>& clusters) {
    if (clusters.empty()) return 0.0;
    double mean = 0.0;
    for (const C& c : clusters) mean += EnergyOf(c);
    mean /= static_cast<double>(clusters.size());
    double sum = 0.0;
    for (const C& c : clusters) sum += (EnergyOf(c) - mean) * (EnergyOf(c) - mean);
    return std::sqrt(sum / static_cast<double>(clusters.size()));
  }

  // The progress table: its rule line, its column titles between rules, one
  // row per generation and the redeployment line.
  static void PrintRule() {
    std::printf(
        "----------------------------------------------------------------------------------\n");
  }
  static void PrintColumnTitles() {
    PrintRule();
    static_assert(std::size(LogMarkers::kProgressColumns) == 7, "a title for each number of a row");
    const char* const* title = LogMarkers::kProgressColumns;
    std::printf("%5s %15s %15s %15s %7s %7s %7s\n", title[0], title[1], title[2], title[3],
                title[4], title[5], title[6]);
    PrintRule();
  }
  static void PrintRow(int generation, double diversity, double maxE, double minE, int byEM,
                       int byOL, int bySC) {
    std::printf("%5d %15.8f %15.8f %15.8f %7d %7d %7d\n", generation, diversity, maxE, minE, byEM,
                byOL, bySC);
  }
  static void PrintRedeploy(double bestEnergy) {
    std::printf("%5s %15s %15.8f %15s        ... %s ...\n", LogMarkers::kRedeployLead, "optE = ",
                bestEnergy, " ", LogMarkers::kRedeploy);
  }
  // The header lines every colony prints first: population and generations,
  // the employed bees, the onlookers' two moves and their tournament.
  static void PrintHeaderStart(int population, int generations, double pBest, int players) {
    PrintRule();
    std::printf(" * Population: %d; Maximal cycles: %d\n", population, generations);
    std::printf(" * EM = Employed Bee; Trigonometric mutation\n");
    std::printf(" * OL = Onlooker Bee; ABC/best/2(%3.1f)+ABC/current/2(%3.1f);\n", pBest,
                1.0 - pBest);
    std::printf("        Tournament selection from %d nectars.\n", players);
  }

 private:
  template <class C, class = void>
  struct HasEnergyMember : std::false_type {};
  template <class C>
  struct HasEnergyMember<C, std::void_t<decltype(std::declval<const C&>().energy)>>
      : std::true_type {};
};

}  // namespace melliflux

#endif
