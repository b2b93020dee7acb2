/*
 * Sorts candidate structures into failed ones, fragment sets and isomers with their conformers and
 * duplicates, then prints the result as a table and a file of frames. SortIsomers visits the
 * candidates by rising energy, so the first structure of each group is its lowest, and the
 * printing functions rely on that. A structure whose canonical key is known is compared with the
 * conformers so far: first by energy, then by Shape, and last by the costly MatchSearch, which
 * superposes atoms under the pairings the bond graphs allow. Groups hold indices into the
 * candidates vector, so sorting and printing must be given the same vector.
 */
#include "IsomerSorting.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <numeric>

#include "BondGraph.h"
#include "StructureFile.h"

namespace melliflux {

namespace {

// The matches of the core tried per pair, and the orders of leaves tried in
// full (beyond it, each leaf group is ordered by an alternating search of
// superposition and assignment).
const std::size_t kMaxCoreMatches = 200;
// Sets the stride through the matches in Best: 200 / 20 = 10, so 200 matches seed the free search
// with numbers 0, 10, ... 190. It must not exceed kMaxCoreMatches, or the integer stride becomes 0
// and that loop never ends.
const std::size_t kFreeSeeds = 20;
// Compared with the leaf orders times the number of matches, while the next limit (8!) bounds the
// orders of one match alone.
const long kMaxFullOrders = 100;
const long kMaxSmallCoreOrders = 40320;

using Points = std::vector<Eigen::Vector3d>;

Eigen::Vector3d Point(const std::vector<double>& x, int atom) {
  return Eigen::Vector3d(x[3 * atom], x[3 * atom + 1], x[3 * atom + 2]);
}

// An empty set gives the zero vector instead of a division by zero.
Eigen::Vector3d Centre(const Points& p) {
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  for (const auto& v : p) c += v;
  return p.empty() ? c : Eigen::Vector3d(c / static_cast<double>(p.size()));
}

// The best orthogonal transform (rotation or reflection) of p onto q, both
// centred: rotation returned in r, RMSD as result (Kabsch; a reflection
// allowed, so the singular values are summed without the sign of the
// determinant).
double Superpose(const Points& p, const Points& q, Eigen::Matrix3d* r) {
  // p[i] and q[i] must be a pair and both sets equally long: the result depends on the pairing,
  // which the callers vary.
  const std::size_t n = p.size();
  const Eigen::Vector3d cp = Centre(p), cq = Centre(q);
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Eigen::Vector3d a = p[i] - cp, b = q[i] - cq;
    h += a * b.transpose();
    sum += a.squaredNorm() + b.squaredNorm();
  }
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // With h = U S V^T, the transform V U^T turns centred p towards centred q. Leaving out the usual
  // sign correction is what lets it be a reflection.
  if (r != nullptr) *r = svd.matrixV() * svd.matrixU().transpose();
  // The least sum of squares follows from the singular values, without moving a point. Example: p
  // at x = -1, 1 and q at x = -1.2, 1.2 give sum 2 + 2.88 = 4.88 and one singular value 2.4, so
  // msd = (4.88 - 4.8) / 2 = 0.04 and the RMSD is 0.2.
  const double msd = (sum - 2.0 * svd.singularValues().sum()) / static_cast<double>(n);
  // For equal structures rounding can leave msd slightly below zero, which would make the root
  // NaN.
  return std::sqrt(std::max(0.0, msd));
}

// The pairing of a and b under one core match: a's vertex order and the
// vertex of b each takes, leaf groups paired.
struct Pairing {
  // from[i] is paired with to[i], here and in each group. The numbers are graph vertices, which
  // Atoms() turns into atom indices of the coordinates.
  std::vector<int> from, to;  // vertices of a and of b, core first
  struct Group {
    std::vector<int> from, to;  // leaves of a, leaves of b (to is reordered)
  };
  std::vector<Group> groups;
};

// Finds the least RMSD of two structures over the pairings of their atoms. It keeps references
// only, so graphs and coordinates must outlive it; MatchedRmsd uses it as a temporary within one
// expression.
class MatchSearch {
 public:
  MatchSearch(const BondGraph& a, const std::vector<double>& ax, const BondGraph& b,
              const std::vector<double>& bx)
      : a_(a), ax_(ax), b_(b), bx_(bx) {}

  // Each core match fixes the pairing of the core and, through the parents, which leaf groups
  // belong together; only the order within the groups is then searched. Without a match the result
  // stays infinite, above every finite threshold.
  double Best() {
    double best = std::numeric_limits<double>::infinity();
    const auto matches = a_.CoreMatches(b_, kMaxCoreMatches);
    // Keyed by parent vertex and symbol, so that a group of a finds its partner through the image
    // of its parent. The map holds pointers into b's groups, which must stay in place while the
    // matches are tried.
    std::map<std::pair<int, std::string>, const BondGraph::LeafGroup*> theirs;
    for (const auto& g : b_.LeafGroups()) theirs[{g.parent, g.symbol}] = &g;
    // The product of the factorials of the group sizes: two groups of three leaves give 6 x 6 =
    // 36. With two matches that makes 72 orders, within 100 and tried in full; three matches make
    // 108, which only a small core still allows. The loop stops multiplying once the product
    // passes 8!, which keeps large groups from overflowing it.
    long orders = 1;
    for (const auto& g : a_.LeafGroups()) {
      for (std::size_t k = 2; k <= g.leaves.size() && orders <= kMaxSmallCoreOrders; ++k) {
        orders *= static_cast<long>(k);
      }
    }
    // A core of fewer than three atoms cannot orient the superposition: its
    // leaves are tried in every order (SF6: 720), up to 8! of them.
    const bool full = orders * static_cast<long>(matches.size()) <= kMaxFullOrders ||
                      (!matches.empty() && a_.Atoms().size() - a_.LeafCount() < 3 &&
                       orders <= kMaxSmallCoreOrders);
    for (const auto& m : matches) {
      Pairing pairing;
      for (std::size_t v = 0; v < m.size(); ++v) {
        // A negative entry marks a vertex outside the core match; leaves are paired through their
        // groups below instead.
        if (m[v] >= 0) {
          pairing.from.push_back(static_cast<int>(v));
          pairing.to.push_back(m[v]);
        }
      }
      for (const auto& g : a_.LeafGroups()) {
        const auto it = theirs.find({m[g.parent], g.symbol});
        // Only groups of equal size are paired, since Rmsd and both searches index from and to in
        // step.
        if (it == theirs.end() || it->second->leaves.size() != g.leaves.size()) continue;
        pairing.groups.push_back({g.leaves, it->second->leaves});
      }
      best = std::min(best, full ? AllOrders(pairing) : Alternating(pairing));
    }
    // A graph with more automorphisms than were tried (a dense metal or
    // model cluster): the matches tried need not hold the right one, so
    // each also seeds an alternating search in which every atom may trade
    // places with any atom of its symbol. Its pairings need not keep the
    // bonds, but they are pairings of the atoms of each element all the
    // same: the least RMSD stays a permutation-invariant one.
    if (matches.size() >= kMaxCoreMatches) {
      for (std::size_t k = 0; k < matches.size(); k += kMaxCoreMatches / kFreeSeeds) {
        best = std::min(best, Alternating(FreePairing(matches[k])));
      }
    }
    return best;
  }

 private:
  // Collects both point lists in the same sequence, core first and then the groups, so that equal
  // positions are pairs. The centres are handed out because r alone does not carry a point of a
  // into the frame of b.
  double Rmsd(const Pairing& pairing, Eigen::Matrix3d* r, Eigen::Vector3d* cp,
              Eigen::Vector3d* cq) const {
    Points p, q;
    for (std::size_t i = 0; i < pairing.from.size(); ++i) {
      p.push_back(Point(ax_, a_.Atoms()[pairing.from[i]]));
      q.push_back(Point(bx_, b_.Atoms()[pairing.to[i]]));
    }
    for (const auto& g : pairing.groups) {
      for (std::size_t i = 0; i < g.from.size(); ++i) {
        p.push_back(Point(ax_, a_.Atoms()[g.from[i]]));
        q.push_back(Point(bx_, b_.Atoms()[g.to[i]]));
      }
    }
    if (cp != nullptr) *cp = Centre(p);
    if (cq != nullptr) *cq = Centre(q);
    return Superpose(p, q, r);
  }

  // The pairing of match m with every atom in the group of its symbol.
  Pairing FreePairing(const std::vector<int>& m) const {
    // The match leaves the leaves open, so they take the leaves of the partner group in listed
    // order. Any order will do as a start, since Alternating rearranges it.
    std::vector<int> image = m;
    for (const auto& g : a_.LeafGroups()) {
      for (const auto& h : b_.LeafGroups()) {
        if (h.parent == m[g.parent] && h.symbol == g.symbol) {
          for (std::size_t i = 0; i < g.leaves.size(); ++i) image[g.leaves[i]] = h.leaves[i];
        }
      }
    }
    // Core and leaves go into the groups alike and the fixed lists of the pairing stay empty, so
    // core atoms can trade places too. The match survives only as the starting order, which sets
    // the first superposition.
    std::map<std::string, Pairing::Group> groups;
    for (std::size_t v = 0; v < image.size(); ++v) {
      Pairing::Group& g = groups[a_.Symbols()[v]];
      g.from.push_back(static_cast<int>(v));
      g.to.push_back(image[v]);
    }
    Pairing pairing;
    for (auto& [symbol, g] : groups) pairing.groups.push_back(std::move(g));
    return pairing;
  }

  // Every order of every leaf group (odometer over the groups).
  double AllOrders(Pairing pairing) const {
    // next_permutation runs through every order only when it starts from the sorted one.
    for (auto& g : pairing.groups) std::sort(g.to.begin(), g.to.end());
    double best = std::numeric_limits<double>::infinity();
    for (;;) {
      best = std::min(best, Rmsd(pairing, nullptr, nullptr, nullptr));
      std::size_t k = 0;
      // A group that has run through its orders returns to the sorted one and reports false, which
      // carries on to the next group. Groups of three and two leaves thus give 6 x 2 = 12
      // superpositions; without groups there is one.
      while (k < pairing.groups.size() &&
             !std::next_permutation(pairing.groups[k].to.begin(), pairing.groups[k].to.end())) {
        ++k;
      }
      if (k == pairing.groups.size()) return best;
    }
  }

  // Superpose, give each leaf of a the nearest free leaf of b in its group
  // (every order for small groups), superpose again, until the orders stay.
  double Alternating(Pairing pairing) const {
    // The limit on rounds guarantees an end even if the orders keep changing.
    for (int round = 0; round < 8; ++round) {
      Eigen::Matrix3d r;
      Eigen::Vector3d cp, cq;
      Rmsd(pairing, &r, &cp, &cq);
      bool changed = false;
      for (auto& g : pairing.groups) {
        Points moved, target;
        // The atoms of a are carried into the frame of b, centre to centre, since only there do
        // distances between the two structures mean anything.
        for (int v : g.from) moved.push_back(r * (Point(ax_, a_.Atoms()[v]) - cp) + cq);
        for (int v : g.to) target.push_back(Point(bx_, b_.Atoms()[v]));
        // best[i] is the position in g.to that leaf i of a takes. It starts as the present
        // pairing, which is also the sorted order that next_permutation needs below.
        std::vector<int> best(g.to.size());
        std::iota(best.begin(), best.end(), 0);
        auto cost = [&](const std::vector<int>& order) {
          double s = 0.0;
          for (std::size_t i = 0; i < order.size(); ++i) {
            s += (moved[i] - target[order[i]]).squaredNorm();
          }
          return s;
        };
        // Up to six leaves mean at most 720 orders, and the cheapest one under this superposition
        // is found exactly.
        if (g.to.size() <= 6) {
          std::vector<int> order = best;
          double least = cost(order);
          while (std::next_permutation(order.begin(), order.end())) {
            const double c = cost(order);
            // Strictly less, so that a tie keeps the order found first. If the present pairing is
            // already among the cheapest it stays, and the rounds can end.
            if (c < least) {
              least = c;
              best = order;
            }
          }
        } else {
          // Larger groups are assigned greedily: leaf by leaf, each takes the nearest target still
          // free. The result depends on the sequence of the leaves and need not be the cheapest
          // assignment, but the work grows only with the square of the group size.
          std::vector<bool> taken(g.to.size(), false);
          for (std::size_t i = 0; i < g.from.size(); ++i) {
            int pick = -1;
            for (std::size_t j = 0; j < g.to.size(); ++j) {
              // The first free target is taken whatever its distance, so pick is set for every
              // leaf as long as both sides are equally long.
              if (!taken[j] && (pick < 0 || (moved[i] - target[j]).squaredNorm() <
                                                (moved[i] - target[pick]).squaredNorm())) {
                pick = static_cast<int>(j);
              }
            }
            taken[pick] = true;
            best[i] = pick;
          }
        }
        // best refers to the old order of g.to, so the new one is built apart before it replaces
        // it.
        std::vector<int> to;
        for (int j : best) to.push_back(g.to[j]);
        if (to != g.to) changed = true;
        g.to = std::move(to);
      }
      if (!changed) break;
    }
    // The last round may have changed the pairing after its superposition, so the RMSD is computed
    // anew.
    return Rmsd(pairing, nullptr, nullptr, nullptr);
  }

  const BondGraph& a_;
  const std::vector<double>& ax_;
  const BondGraph& b_;
  const std::vector<double>& bx_;
};

std::string Number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "2 H2O + HF": equal parts counted. A structure of charge sites alone has
// no part at all.
std::string PartsText(const std::vector<std::string>& formulas) {
  if (formulas.empty()) return "(no atoms)";
  std::string out;
  // Only equal neighbours are counted together: H2O, H2O, HF gives "2 H2O + HF". SortIsomers uses
  // this text as the key of a fragment set, so equal parts must arrive in the same order to share
  // one.
  for (std::size_t i = 0; i < formulas.size();) {
    std::size_t j = i;
    while (j < formulas.size() && formulas[j] == formulas[i]) ++j;
    if (!out.empty()) out += " + ";
    if (j - i > 1) out += std::to_string(j - i) + " ";
    out += formulas[i];
    i = j;
  }
  return out;
}

std::string Names(const std::vector<IsomerCandidate>& candidates, const std::vector<int>& list) {
  std::string out;
  for (int i : list) out += (out.empty() ? "" : " ") + candidates[i].name;
  return out;
}

std::string Plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The square roots of the gyration tensor's eigenvalues, ascending, over
// the atoms of the graph. Two structures of n atoms whose best superposition
// leaves RMSD r differ in each of them by at most r (Weyl's inequality for
// the singular values of the centred coordinate matrices, divided by
// sqrt(n)), whatever the pairing of their atoms: a bound that spares most
// comparisons of structures that are far apart.
Eigen::Vector3d Shape(const BondGraph& graph, const std::vector<double>& x) {
  Points p;
  for (int atom : graph.Atoms()) p.push_back(Point(x, atom));
  const Eigen::Vector3d c = Centre(p);
  Eigen::Matrix3d g = Eigen::Matrix3d::Zero();
  for (const auto& v : p) g += (v - c) * (v - c).transpose();
  if (!p.empty()) g /= static_cast<double>(p.size());
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(g, Eigen::EigenvaluesOnly);
  // Rounding can make the eigenvalue of a flat or linear structure slightly negative, hence the
  // clamp before the root. The solver sorts the eigenvalues, which lets two shapes be compared
  // entry by entry.
  return solver.eigenvalues().cwiseMax(0.0).cwiseSqrt();
}

}  // namespace

// The failure energy is compared exactly; 9999 has an exact double, and a value merely close to it
// counts as a real energy.
bool IsFailureEnergy(double energy) { return !std::isfinite(energy) || energy == 9999.0; }

int IsomerSorting::Conformers() const {
  int n = 0;
  for (const Isomer& i : isomers) n += static_cast<int>(i.conformers.size());
  return n;
}

int IsomerSorting::Duplicates() const {
  int n = 0;
  for (const Isomer& i : isomers) {
    for (const Conformer& c : i.conformers) n += static_cast<int>(c.duplicates.size());
  }
  return n;
}

// Every candidate lands in one place, so conformers, duplicates, fragment structures and failed
// ones add up to the number of candidates.
int IsomerSorting::FragmentStructures() const {
  int n = 0;
  for (const FragmentSet& f : fragments) n += static_cast<int>(f.structures.size());
  return n;
}

double MatchedRmsd(const BondGraph& a, const std::vector<double>& ax, const BondGraph& b,
                   const std::vector<double>& bx) {
  return MatchSearch(a, ax, b, bx).Best();
}

IsomerSorting SortIsomers(const std::vector<IsomerCandidate>& candidates,
                          const IsomerSortOptions& options) {
  IsomerSorting sorting;
  std::vector<int> order;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Failed energies must go before the sort: a NaN breaks the ordering that the comparison has
    // to provide.
    if (candidates[i].failed || IsFailureEnergy(candidates[i].energy)) {
      sorting.failed.push_back(static_cast<int>(i));
    } else {
      order.push_back(static_cast<int>(i));
    }
  }
  // Stable, so that of two equal energies the earlier candidate comes first and represents the
  // group.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return candidates[a].energy < candidates[b].energy; });

  // Indexed like the candidates. Graphs and shapes are kept for the whole loop because later
  // structures are compared with earlier ones; the entries of failed candidates stay unset.
  std::vector<std::unique_ptr<BondGraph>> graphs(candidates.size());
  std::vector<Eigen::Vector3d> shapes(candidates.size());
  // The maps hold positions in the result vectors, not pointers, because those vectors grow and
  // may move their elements.
  std::map<std::string, std::size_t> isomerOf, fragmentOf;
  // The candidates' energies are in the file's unit, so the threshold is converted once: 0.1
  // kJ/mol is about 3.8e-5 Hartree.
  const double energyThreshold = options.EnergyThresholdInUnit();
  for (int i : order) {
    const IsomerCandidate& c = candidates[i];
    graphs[i] = std::make_unique<BondGraph>(c.symbols, c.coordinates, options.bondScale,
                                            options.unit.Reduced());
    const BondGraph& graph = *graphs[i];
    shapes[i] = Shape(graph, c.coordinates);
    // This also takes in a graph without any part, which has no molecule to compare and is listed
    // as "(no atoms)".
    if (graph.Parts() != 1) {
      const std::string parts = PartsText(graph.PartFormulas());
      // The size offered is the position the new set is about to get; emplace ignores it if the
      // key is known and returns the old position.
      const auto found = fragmentOf.emplace(parts, sorting.fragments.size());
      if (found.second) sorting.fragments.push_back({parts, {}});
      sorting.fragments[found.first->second].structures.push_back(i);
      continue;
    }
    const auto found = isomerOf.emplace(graph.CanonicalKey(), sorting.isomers.size());
    if (found.second) {
      Isomer isomer;
      isomer.formula = Formula(graph.Symbols());
      isomer.exact = graph.CanonicalExact();
      isomer.conformers.push_back({i, 0.0, {}});
      isomer.structures.push_back(i);
      sorting.isomers.push_back(std::move(isomer));
      continue;
    }
    Isomer& isomer = sorting.isomers[found.first->second];
    isomer.structures.push_back(i);
    bool duplicate = false;
    // A structure is compared with the lowest one of each conformer, not with its duplicates, so
    // small steps cannot add up: 0.1 from a duplicate but 0.2 from the conformer itself is outside
    // 0.125. The first hit ends the search, which makes the lowest fitting conformer the owner.
    for (Conformer& conformer : isomer.conformers) {
      const int j = conformer.structure;
      // Continue, not break: conformers stand in rising energy below this structure, so the later
      // ones are closer to it and may still fit.
      if (std::fabs(c.energy - candidates[j].energy) > energyThreshold) continue;
      // Shapes that differ by 0.2 in one entry prove an RMSD of at least 0.2, so no pairing needs
      // to be tried.
      if ((shapes[i] - shapes[j]).cwiseAbs().maxCoeff() > options.rmsdThreshold) continue;
      if (MatchedRmsd(graph, c.coordinates, *graphs[j], candidates[j].coordinates) <=
          options.rmsdThreshold) {
        conformer.duplicates.push_back(i);
        duplicate = true;
        break;
      }
    }
    if (!duplicate) {
      // The RMSD of a new conformer is measured to the isomer's lowest structure, whatever
      // conformer it came closest to.
      const int lowest = isomer.Lowest();
      isomer.conformers.push_back(
          {i,
           MatchedRmsd(graph, c.coordinates, *graphs[lowest], candidates[lowest].coordinates),
           {}});
    }
  }
  return sorting;
}

std::string IsomerTable(const std::string& title, const std::vector<IsomerCandidate>& candidates,
                        const IsomerSorting& sorting, const IsomerSortOptions& options) {
  const EnergyUnit& unit = options.unit;
  std::string out = "Isomers of [ " + title + " ]: " + Plural(candidates.size(), "structure") +
                    ", " + Plural(sorting.isomers.size(), "isomer") + " with " +
                    Plural(sorting.Conformers(), "conformer") + " and " +
                    Plural(sorting.Duplicates(), "duplicate") + ", " +
                    Plural(sorting.FragmentStructures(), "structure") + " in fragments (" +
                    Plural(sorting.fragments.size(), "set") + "), " +
                    std::to_string(sorting.failed.size()) + " failed.\n";
  out += "Energies in " + unit.name;
  out += unit.Converts()
             ? " (1 " + unit.name + " = " + Number(unit.kJPerMol, "%.10g") + " kJ/mol, CODATA 2018)"
             : ": no kJ/mol for this unit";
  if (unit.Reduced()) {
    out += ". Bonds: distance <= " + Number(options.bondScale, "%g") +
           " x the shortest distance (contacts, reduced units).\n";
  } else {
    out += ". Bonds: distance <= " + Number(options.bondScale, "%g") +
           " x the sum of the covalent radii (Cordero et al. 2008).\n";
  }
  out += "Duplicates: within " + Number(options.rmsdThreshold, "%g") +
         (unit.Reduced() ? " RMSD and " : " A RMSD and ") +
         Number(options.EnergyThreshold(), "%g") +
         (unit.Converts() ? std::string(" kJ/mol") : " in the energy unit") +
         " of a lower conformer.\n";

  // The zero of all dE columns is the lowest isomer, or the lowest fragment set if there is no
  // isomer. A fragment set below the lowest isomer therefore shows a negative dE. With neither,
  // base stays NaN, but then no row uses it.
  double base = std::numeric_limits<double>::quiet_NaN();
  if (!sorting.isomers.empty()) {
    base = candidates[sorting.isomers.front().Lowest()].energy;
  } else if (!sorting.fragments.empty()) {
    base = candidates[sorting.fragments.front().structures.front()].energy;
  }
  // Both forms fill the 12 characters of the column, so the dash lines up with the last digit.
  auto kj = [&](double dE) {
    return unit.Converts() ? Number(dE * unit.kJPerMol, "%12.3f") : std::string(11, ' ') + "-";
  };
  // Starts at the length of the heading "Formula" and grows with the longest formula, as
  // partsWidth does for "Fragments".
  std::size_t width = 7;
  for (const Isomer& i : sorting.isomers) width = std::max(width, i.formula.size());
  const std::string dEUnit = "dE(" + (unit.Converts() ? unit.name : std::string("unit")) + ")";

  out += "\n";
  char line[512];
  std::snprintf(line, sizeof line, "%4s %16s %16s %12s  %-*s %10s %6s  %s\n", "Rank", "Energy",
                dEUnit.c_str(), "dE(kJ/mol)", static_cast<int>(width), "Formula", "Conformers",
                "Found", "Structures");
  out += line;
  for (std::size_t k = 0; k < sorting.isomers.size(); ++k) {
    const Isomer& isomer = sorting.isomers[k];
    const double e = candidates[isomer.Lowest()].energy;
    std::snprintf(line, sizeof line, "%4zu %16.8f %16.8f %12s  %-*s %10zu %6zu  ", k + 1, e,
                  e - base, kj(e - base).c_str(), static_cast<int>(width), isomer.formula.c_str(),
                  isomer.conformers.size(), isomer.structures.size());
    // The names are appended outside the fixed buffer, so a long list is not cut off at its size.
    out += line + Names(candidates, isomer.structures) + "\n";
  }

  if (!sorting.isomers.empty()) {
    out += "\nConformers (duplicates: the structures after the first)\n";
    std::snprintf(line, sizeof line, "%4s %9s %16s %12s %8s  %s\n", "Rank", "Conformer", "Energy",
                  "dE(kJ/mol)", "RMSD", "Structures");
    out += line;
    for (std::size_t k = 0; k < sorting.isomers.size(); ++k) {
      const Isomer& isomer = sorting.isomers[k];
      for (std::size_t n = 0; n < isomer.conformers.size(); ++n) {
        const Conformer& c = isomer.conformers[n];
        const double e = candidates[c.structure].energy;
        // The conformer's own structure leads the list, as the heading promises, and its
        // duplicates follow in energy order.
        std::vector<int> list{c.structure};
        list.insert(list.end(), c.duplicates.begin(), c.duplicates.end());
        std::snprintf(line, sizeof line, "%4zu %9zu %16.8f %12s %8.3f  ", k + 1, n + 1, e,
                      kj(e - base).c_str(), c.rmsd);
        out += line + Names(candidates, list) + "\n";
      }
    }
  }

  if (!sorting.fragments.empty()) {
    std::size_t partsWidth = 9;
    for (const FragmentSet& f : sorting.fragments)
      partsWidth = std::max(partsWidth, f.parts.size());
    out += "\n";
    std::snprintf(line, sizeof line, "%-*s %16s %16s %12s %6s  %s\n", static_cast<int>(partsWidth),
                  "Fragments", "Energy", dEUnit.c_str(), "dE(kJ/mol)", "Found", "Structures");
    out += line;
    for (const FragmentSet& f : sorting.fragments) {
      const double e = candidates[f.structures.front()].energy;
      std::snprintf(line, sizeof line, "%-*s %16.8f %16.8f %12s %6zu  ",
                    static_cast<int>(partsWidth), f.parts.c_str(), e, e - base,
                    kj(e - base).c_str(), f.structures.size());
      out += line + Names(candidates, f.structures) + "\n";
    }
  }
  if (!sorting.failed.empty()) {
    out += "\nFailed: " + Names(candidates, sorting.failed) + "\n";
  }
  // The number is the rank in the tables above, which count from 1.
  for (std::size_t k = 0; k < sorting.isomers.size(); ++k) {
    if (!sorting.isomers[k].exact) {
      out += "\nIsomer " + std::to_string(k + 1) +
             ": its graph is too symmetric for an exact canonical form; equal graphs may be "
             "listed apart.\n";
    }
  }
  return out;
}

bool WriteIsomerFiles(const std::string& result, const std::vector<IsomerCandidate>& candidates,
                      const IsomerSorting& sorting, const IsomerSortOptions& options,
                      std::string& failedPath) {
  const std::string table = result + "-isomers.txt", frames = result + "-isomers.xyz";
  // The table goes first, and if it cannot be written the frames are not attempted; failedPath is
  // set only on failure.
  if (!WriteTextFile(table, IsomerTable(result, candidates, sorting, options))) {
    failedPath = table;
    return false;
  }
  const bool written = WriteFileReplacing(frames, [&](std::FILE* f) {
    for (std::size_t k = 0; k < sorting.isomers.size(); ++k) {
      const Isomer& isomer = sorting.isomers[k];
      // Frames follow the order of the table, so isomer k + 1 here is rank k + 1 there.
      const IsomerCandidate& c = candidates[isomer.Lowest()];
      std::fprintf(f, "%zu\n", c.symbols.size());
      // The force field's unknown unit goes unnamed.
      const std::string unit =
          options.unit.name.compare(0, 4, "the ") == 0 ? "" : " " + options.unit.name;
      std::fprintf(f, "Isomer %zu  Energy = %.8f%s  %s  structure %s\n", k + 1, c.energy,
                   unit.c_str(), isomer.formula.c_str(), c.name.c_str());
      for (std::size_t a = 0; a < c.symbols.size(); ++a) {
        WriteAtomLine(f, c.symbols[a], c.coordinates[3 * a], c.coordinates[3 * a + 1],
                      c.coordinates[3 * a + 2]);
      }
    }
    // The error flag of a stream stays set, so this one check covers all the prints above.
    return std::ferror(f) == 0;
  });
  if (!written) failedPath = frames;
  return written;
}

}  // namespace melliflux
