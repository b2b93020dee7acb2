/*
 * Turns symbols and coordinates, or a given list of bonds, into an undirected graph, splits it
 * into connected parts and, on demand, derives a text by which isomorphic one-part graphs are
 * recognised. Both constructors fill the neighbour lists and then call FindParts. The canonical
 * data come later: the first accessor that needs them runs Canonicalize, which strips the leaves,
 * colours the remaining core and lets CanonicalSearch find the least key and the orders that give
 * it. CoreMatches pairs such orders of two graphs into mappings. The lists here use vertex
 * numbers; atoms_ leads back to the numbers in the structure.
 */
#include "BondGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace melliflux {

namespace {

// Covalent radii in Angstrom: B. Cordero, V. Gomez, A. E. Platero-Prats,
// M. Reves, J. Echeverria, E. Cremades, F. Barragan, S. Alvarez, "Covalent
// radii revisited", Dalton Trans. 2008, 2832-2838, Table 2 (carbon sp3;
// Mn, Fe, Co low spin).
const std::unordered_map<std::string, double>& Radii() {
  static const std::unordered_map<std::string, double> radii = {
      {"H", 0.31},  {"He", 0.28}, {"Li", 1.28}, {"Be", 0.96}, {"B", 0.84},  {"C", 0.76},
      {"N", 0.71},  {"O", 0.66},  {"F", 0.57},  {"Ne", 0.58}, {"Na", 1.66}, {"Mg", 1.41},
      {"Al", 1.21}, {"Si", 1.11}, {"P", 1.07},  {"S", 1.05},  {"Cl", 1.02}, {"Ar", 1.06},
      {"K", 2.03},  {"Ca", 1.76}, {"Sc", 1.70}, {"Ti", 1.60}, {"V", 1.53},  {"Cr", 1.39},
      {"Mn", 1.39}, {"Fe", 1.32}, {"Co", 1.26}, {"Ni", 1.24}, {"Cu", 1.32}, {"Zn", 1.22},
      {"Ga", 1.22}, {"Ge", 1.20}, {"As", 1.19}, {"Se", 1.20}, {"Br", 1.20}, {"Kr", 1.16},
      {"Rb", 2.20}, {"Sr", 1.95}, {"Y", 1.90},  {"Zr", 1.75}, {"Nb", 1.64}, {"Mo", 1.54},
      {"Tc", 1.47}, {"Ru", 1.46}, {"Rh", 1.42}, {"Pd", 1.39}, {"Ag", 1.45}, {"Cd", 1.44},
      {"In", 1.42}, {"Sn", 1.39}, {"Sb", 1.39}, {"Te", 1.38}, {"I", 1.39},  {"Xe", 1.40},
      {"Cs", 2.44}, {"Ba", 2.15}, {"La", 2.07}, {"Ce", 2.04}, {"Pr", 2.03}, {"Nd", 2.01},
      {"Pm", 1.99}, {"Sm", 1.98}, {"Eu", 1.98}, {"Gd", 1.96}, {"Tb", 1.94}, {"Dy", 1.92},
      {"Ho", 1.92}, {"Er", 1.89}, {"Tm", 1.90}, {"Yb", 1.87}, {"Lu", 1.87}, {"Hf", 1.75},
      {"Ta", 1.70}, {"W", 1.62},  {"Re", 1.51}, {"Os", 1.44}, {"Ir", 1.41}, {"Pt", 1.36},
      {"Au", 1.36}, {"Hg", 1.32}, {"Tl", 1.45}, {"Pb", 1.46}, {"Bi", 1.48}, {"Po", 1.40},
      {"At", 1.50}, {"Rn", 1.50}, {"Fr", 2.60}, {"Ra", 2.21}, {"Ac", 2.15}, {"Th", 2.06},
      {"Pa", 2.00}, {"U", 1.96},  {"Np", 1.90}, {"Pu", 1.87}, {"Am", 1.80}, {"Cm", 1.69},
  };
  return radii;
}

// Search nodes of the canonical form before it settles for the first
// branch at every further level, and automorphisms kept.
const long kSearchBudget = 200000;
const std::size_t kMaxOrders = 2000;

double Distance(const std::vector<double>& x, int a, int b) {
  const double dx = x[3 * a] - x[3 * b], dy = x[3 * a + 1] - x[3 * b + 1],
               dz = x[3 * a + 2] - x[3 * b + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Colour refinement: each vertex's colour becomes its rank among the
// (colour, sorted neighbour colours) of all vertices, until no class
// splits. Ranks depend on the colours and bonds only, never on vertex
// numbers, so isomorphic graphs refine alike.
void Refine(const std::vector<std::vector<int>>& adjacency, std::vector<int>& colour) {
  const std::size_t n = colour.size();
  std::vector<std::pair<int, std::vector<int>>> signature(n);
  std::vector<int> order(n);
  int classes = -1;
  for (;;) {
    for (std::size_t v = 0; v < n; ++v) {
      // The old colour leads the signature, so a pass can split classes but never merge or reorder
      // them. The class count therefore only grows, and an unchanged count means that the
      // colouring is stable.
      signature[v].first = colour[v];
      signature[v].second.clear();
      for (int w : adjacency[v]) signature[v].second.push_back(colour[w]);
      std::sort(signature[v].second.begin(), signature[v].second.end());
    }
    for (std::size_t v = 0; v < n; ++v) order[v] = static_cast<int>(v);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return signature[a] < signature[b]; });
    int rank = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 0 || signature[order[i]] != signature[order[i - 1]]) ++rank;
      // Equal signatures share a rank, so the order in which the sort leaves ties has no effect.
      // Ranks run from 0 without gaps, which lets Search use colours as array indices and, once
      // all differ, as positions.
      colour[order[i]] = rank;
    }
    if (rank + 1 == classes) return;
    classes = rank + 1;
  }
}

// The search for the canonical order of a coloured graph: individualize
// each vertex of the first class that refinement leaves with several
// members, refine, and go on until every vertex stands alone; the order
// with the least key text wins. Without pruning by automorphisms: the
// graphs here are molecules and clusters whose leaves (hydrogens) are
// already taken out, with few symmetries left.
struct CanonicalSearch {
  CanonicalSearch(const std::vector<std::vector<int>>& a, const std::vector<std::string>& names)
      : adjacency(a), colourNames(names) {}

  const std::vector<std::vector<int>>& adjacency;
  const std::vector<std::string>& colourNames;
  long nodes = 0;
  bool exact = true;
  std::string best;
  std::vector<std::vector<int>> orders;

  // Writes one entry per vertex in canonical order: its name, then the sorted positions of its
  // neighbours. The core of ethane gives "C[H,H,H]:1,;C[H,H,H]:0,;". Positions replace vertex
  // numbers, so the text does not depend on the input numbering.
  std::string Key(const std::vector<int>& order, const std::vector<int>& position) const {
    std::string key;
    std::vector<int> row;
    for (int v : order) {
      key += colourNames[v];
      key += ':';
      row.clear();
      for (int w : adjacency[v]) row.push_back(position[w]);
      std::sort(row.begin(), row.end());
      for (int p : row) key += std::to_string(p) + ',';
      key += ';';
    }
    return key;
  }

  // Takes the colours by value, because each branch refines its own copy while the caller's loop
  // goes on reading the unrefined one.
  void Search(std::vector<int> colour) {
    Refine(adjacency, colour);
    ++nodes;
    const std::size_t n = colour.size();
    std::vector<int> size(n, 0);
    for (int c : colour) ++size[c];
    int target = -1;
    for (std::size_t c = 0; c < n; ++c) {
      if (size[c] > 1) {
        target = static_cast<int>(c);
        break;
      }
    }
    if (target < 0) {
      std::vector<int> order(n);
      // Every class has one member here, so colour is a permutation: colour[v] is the position of
      // v, and order is its inverse.
      for (std::size_t v = 0; v < n; ++v) order[colour[v]] = static_cast<int>(v);
      const std::string key = Key(order, colour);
      // A smaller key discards the orders collected so far, since they belong to a larger one. The
      // first leaf is recognised by the empty orders, because best holds no key yet.
      if (orders.empty() || key < best) {
        best = key;
        orders.assign(1, order);
      } else if (key == best && orders.size() < kMaxOrders) {
        // An equal key from another branch means a symmetry of the graph: ethane's two carbons
        // give the orders {0,1} and {1,0}. At the cap further orders are dropped, while the key
        // and exact stay as they are.
        orders.push_back(order);
      }
      return;
    }
    for (std::size_t v = 0; v < n; ++v) {
      if (colour[v] != target) continue;
      // The budget takes effect only once an order exists, so even an abandoned search leaves a
      // key and at least one order. That key may then depend on the input numbering, which exact =
      // false reports.
      if (nodes > kSearchBudget && !orders.empty()) {
        exact = false;
        return;
      }
      std::vector<int> next(n);
      for (std::size_t w = 0; w < n; ++w) {
        // Doubling the colours makes room to put v just before its former classmates without
        // disturbing the other classes. With colours {0,1,1}, target 1 and v = 1, next is {0,2,3},
        // which Refine turns back into dense ranks.
        next[w] = 2 * colour[w] + (colour[w] == target && w != v ? 1 : 0);
      }
      Search(std::move(next));
    }
  }
};

}  // namespace

double CovalentRadius(const std::string& symbol) {
  const auto it = Radii().find(symbol);
  return it == Radii().end() ? -1.0 : it->second;
}

std::string Formula(const std::vector<std::string>& symbols) {
  std::map<std::string, int> count;
  for (const std::string& s : symbols) ++count[s];
  std::string out;
  auto add = [&](const std::string& s, int n) {
    out += s;
    if (n > 1) out += std::to_string(n);
  };
  const bool carbon = count.count("C") > 0;
  if (carbon) {
    // Carbon and hydrogen are erased once written, so that the loop over the sorted map below does
    // not list them again.
    add("C", count["C"]);
    count.erase("C");
    if (count.count("H") > 0) {
      add("H", count["H"]);
      count.erase("H");
    }
  }
  for (const auto& [s, n] : count) add(s, n);
  return out;
}

BondGraph::BondGraph(const std::vector<std::string>& symbols,
                     const std::vector<double>& coordinates, double scale, bool contacts) {
  std::vector<double> radius;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    // Skipped sites make vertex numbers differ from structure numbers, so coordinates must be
    // reached through atoms_, as the Distance calls below do.
    if (!symbols[i].empty() && symbols[i][0] == 'q') continue;
    atoms_.push_back(static_cast<int>(i));
    symbols_.push_back(symbols[i]);
    radius.push_back(contacts ? -1.0 : CovalentRadius(symbols[i]));
  }
  const int n = static_cast<int>(atoms_.size());
  neighbours_.assign(n, {});
  // The contact distance of the atoms without a radius: the shortest
  // distance between two of them.
  double shortest = std::numeric_limits<double>::infinity();
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      if (radius[a] < 0.0 && radius[b] < 0.0) {
        shortest = std::min(shortest, Distance(coordinates, atoms_[a], atoms_[b]));
      }
    }
  }
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      // The negative limit stays for a pair in which only one atom has a radius; no distance is
      // that small, so the two are not bonded. For C and H at scale 1.2 the limit is 1.2 * (0.76 +
      // 0.31) = 1.284.
      double limit = -1.0;
      if (radius[a] >= 0.0 && radius[b] >= 0.0) limit = scale * (radius[a] + radius[b]);
      if (radius[a] < 0.0 && radius[b] < 0.0) limit = scale * shortest;
      if (Distance(coordinates, atoms_[a], atoms_[b]) <= limit) {
        neighbours_[a].push_back(b);
        neighbours_[b].push_back(a);
      }
    }
  }
  FindParts();
}

// Bond ends must be valid indices into symbols, and each bond should be listed once: a repeated
// pair would lengthen both neighbour lists, and a leaf is recognised by having exactly one entry.
BondGraph::BondGraph(const std::vector<std::string>& symbols,
                     const std::vector<std::pair<int, int>>& bonds)
    : symbols_(symbols), neighbours_(symbols.size()) {
  for (std::size_t i = 0; i < symbols.size(); ++i) atoms_.push_back(static_cast<int>(i));
  for (const auto& [a, b] : bonds) {
    neighbours_[a].push_back(b);
    neighbours_[b].push_back(a);
  }
  FindParts();
}

// Flood fill with an explicit stack, so large parts need no deep recursion. A vertex is marked
// when pushed, not when popped, which keeps it from being pushed twice. Parts are numbered in the
// order of their lowest vertex.
void BondGraph::FindParts() {
  const int n = static_cast<int>(atoms_.size());
  part_.assign(n, -1);
  for (int start = 0; start < n; ++start) {
    if (part_[start] >= 0) continue;
    std::vector<int> stack{start};
    part_[start] = parts_;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (int w : neighbours_[v]) {
        if (part_[w] < 0) {
          part_[w] = parts_;
          stack.push_back(w);
        }
      }
    }
    ++parts_;
  }
}

int BondGraph::Bonds() const {
  std::size_t ends = 0;
  for (const auto& row : neighbours_) ends += row.size();
  // Each bond stands in the neighbour lists of both its ends, hence the halving.
  return static_cast<int>(ends / 2);
}

std::vector<std::string> BondGraph::PartFormulas() const {
  std::vector<std::vector<std::string>> members(parts_);
  for (std::size_t v = 0; v < part_.size(); ++v) members[part_[v]].push_back(symbols_[v]);
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return Formula(a) < Formula(b);
  });
  std::vector<std::string> formulas;
  for (const auto& m : members) formulas.push_back(Formula(m));
  return formulas;
}

const std::string& BondGraph::CanonicalKey() const {
  Canonicalize();
  return key_;
}

bool BondGraph::CanonicalExact() const {
  Canonicalize();
  return exact_;
}

const std::vector<BondGraph::LeafGroup>& BondGraph::LeafGroups() const {
  Canonicalize();
  return leafGroups_;
}

std::size_t BondGraph::LeafCount() const {
  std::size_t n = 0;
  for (const LeafGroup& g : LeafGroups()) n += g.leaves.size();
  return n;
}

// Fills the mutable members behind the const accessors. It appends to core_ and leafGroups_, so
// the canonical_ flag must keep it from running twice. The first call writes without a lock; make
// it before threads share the graph.
void BondGraph::Canonicalize() const {
  if (canonical_) return;
  canonical_ = true;
  const int n = static_cast<int>(symbols_.size());
  // A leaf hangs on a vertex that is bonded to more than it: in a graph of
  // one part with at least three vertices, no two leaves are bonded.
  std::vector<bool> leaf(n, false);
  for (int v = 0; v < n; ++v) {
    // The second condition keeps a two-atom molecule such as H2 whole: each atom has one
    // neighbour, but neither is a leaf, so the core is not empty.
    leaf[v] = neighbours_[v].size() == 1 && neighbours_[neighbours_[v][0]].size() > 1;
  }
  std::vector<int> index(n, -1);
  for (int v = 0; v < n; ++v) {
    if (!leaf[v]) {
      index[v] = static_cast<int>(core_.size());
      core_.push_back(v);
    }
  }
  std::map<std::pair<int, std::string>, std::vector<int>> groups;
  for (int v = 0; v < n; ++v) {
    if (leaf[v]) groups[{neighbours_[v][0], symbols_[v]}].push_back(v);
  }
  // The map's key order yields the groups by parent and then by symbol, and the loop above has put
  // the leaves of each in ascending order.
  for (auto& [at, leaves] : groups) leafGroups_.push_back({at.first, at.second, leaves});

  // The core, each vertex coloured by its symbol and the symbols of its
  // leaves: "C[H,H,H]".
  const std::size_t m = core_.size();
  std::vector<std::vector<int>> adjacency(m);
  std::vector<std::string> names(m);
  for (std::size_t i = 0; i < m; ++i) {
    const int v = core_[i];
    std::vector<std::string> hanging;
    for (int w : neighbours_[v]) {
      if (leaf[w]) {
        hanging.push_back(symbols_[w]);
      } else {
        adjacency[i].push_back(index[w]);
      }
    }
    std::sort(hanging.begin(), hanging.end());
    names[i] = symbols_[v] + "[";
    for (std::size_t k = 0; k < hanging.size(); ++k) names[i] += (k > 0 ? "," : "") + hanging[k];
    names[i] += "]";
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<int> colour(m);
  for (std::size_t i = 0; i < m; ++i) {
    // The starting colour is the rank of the name among the distinct names, independent of vertex
    // numbers. Ethanol's core has "C[H,H,H]", "C[H,H]" and "O[H]", so colours 0, 1 and 2, and the
    // search ends without branching.
    colour[i] =
        static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), names[i]) - sorted.begin());
  }
  CanonicalSearch search(adjacency, names);
  if (m > 0) search.Search(colour);
  exact_ = search.exact;
  key_ = search.best;
  for (auto& order : search.orders) {
    // The search numbers core vertices from 0 to m-1; this converts its orders to vertex numbers
    // of the whole graph, which CoreMatches relies on.
    for (int& i : order) i = core_[i];
  }
  orders_ = std::move(search.orders);
}

std::vector<std::vector<int>> BondGraph::CoreMatches(const BondGraph& other,
                                                     std::size_t limit) const {
  Canonicalize();
  other.Canonicalize();
  std::vector<std::vector<int>> matches;
  if (orders_.empty()) return matches;
  // One order of this graph is enough: pairing it with each order of the other already runs
  // through the symmetries, and using more would repeat mappings. The keys are not compared here,
  // so the caller must have found them equal.
  const std::vector<int>& mine = orders_.front();
  for (const std::vector<int>& theirs : other.orders_) {
    if (matches.size() >= limit || theirs.size() != mine.size()) break;
    std::vector<int> m(symbols_.size(), -1);
    // Vertices at the same canonical position correspond. Leaves are in no order and keep the -1
    // they were initialised with.
    for (std::size_t p = 0; p < mine.size(); ++p) m[mine[p]] = theirs[p];
    matches.push_back(std::move(m));
  }
  return matches;
}

}  // namespace melliflux
