#ifndef MELLIFLUX_COMMON_BONDGRAPH_H
#define MELLIFLUX_COMMON_BONDGRAPH_H

#include <string>
#include <utility>
#include <vector>

namespace melliflux {

// The connectivity of one structure: its atoms (vertices, coloured by their
// symbol) and its bonds, and the canonical form that tells whether two
// structures are the same molecule up to renumbering of the atoms of an
// element.
//
// Bonds: atoms a and b are bonded when their distance is at most
// scale * (r(a) + r(b)), r the covalent radius of Cordero et al., "Covalent
// radii revisited", Dalton Trans. 2008, 2832-2838 (CovalentRadius). Symbols
// that name no element:
// - a symbol starting with a lower-case 'q' (the massless charge sites of
//   rigid molecules, TIP4P's qM) is no atom: it is left out of the graph;
// - any other (species A and B of model potentials, an empty symbol) has no
//   radius: two such atoms are bonded when their distance is at most scale
//   times the shortest distance between such atoms of the structure (the
//   contact graph of a model cluster, whatever its length unit); they are
//   never bonded to an element.
class BondGraph {
 public:
  // coordinates: x, y, z per atom, as many atoms as symbols. contacts: every
  // atom is taken as one without a radius (a structure in reduced units,
  // whose symbols name elements but whose lengths are no Angstrom).
  BondGraph(const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
            double scale, bool contacts = false);

  // A graph given by its bonds (pairs of atom numbers), every atom kept.
  BondGraph(const std::vector<std::string>& symbols, const std::vector<std::pair<int, int>>& bonds);

  // The atoms of the graph: their numbers in the structure.
  const std::vector<int>& Atoms() const { return atoms_; }
  const std::vector<std::string>& Symbols() const { return symbols_; }
  const std::vector<std::vector<int>>& Neighbours() const { return neighbours_; }
  int Bonds() const;

  // The connected parts: for each vertex its part, numbered from 0.
  const std::vector<int>& Part() const { return part_; }
  int Parts() const { return parts_; }
  // The formula of each part (Formula), largest part first, then by formula.
  std::vector<std::string> PartFormulas() const;

  // Only for a graph of one part: a text that two graphs share exactly when
  // they are isomorphic with the symbols as colours, and the ways of mapping
  // one onto the other (Matches). Exact unless the search for it ran out of
  // its budget (CanonicalExact false: a graph so symmetric that it has
  // millions of automorphisms).
  const std::string& CanonicalKey() const;
  bool CanonicalExact() const;

  // Up to limit mappings of this graph onto other (which has the same
  // CanonicalKey), each as m with m[v] the vertex of other that vertex v
  // maps to, or -1 for a leaf: atoms bonded to one atom only (hydrogens,
  // mostly) are left to LeafGroups, since every mapping of their neighbour
  // allows every order of its leaves of one symbol.
  std::vector<std::vector<int>> CoreMatches(const BondGraph& other, std::size_t limit) const;
  // Groups of leaves: the vertices bonded only to the same vertex, of the
  // same symbol, listed per parent vertex. Ordered by parent vertex, then
  // symbol.
  struct LeafGroup {
    int parent = -1;
    std::string symbol;
    std::vector<int> leaves;
  };
  const std::vector<LeafGroup>& LeafGroups() const;
  // The number of leaves: atoms in LeafGroups.
  std::size_t LeafCount() const;

 private:
  void Canonicalize() const;
  void FindParts();

  std::vector<int> atoms_;
  std::vector<std::string> symbols_;
  std::vector<std::vector<int>> neighbours_;
  std::vector<int> part_;
  int parts_ = 0;

  // Canonical form, computed on first use.
  mutable bool canonical_ = false;
  mutable bool exact_ = true;
  mutable std::string key_;
  mutable std::vector<int> core_;  // the vertices that are no leaves
  mutable std::vector<LeafGroup> leafGroups_;
  // Canonical orders of the core (position -> vertex) that give the least
  // key: one per automorphism of the core found (at most kMaxOrders).
  mutable std::vector<std::vector<int>> orders_;
};

// The covalent radius of an element in Angstrom (Cordero et al. 2008;
// carbon's sp3 value, manganese, iron and cobalt low spin), or a negative
// number for a symbol that names no element. Symbols match as written
// ("Cl", not "CL").
double CovalentRadius(const std::string& symbol);

// The formula of the atoms with these symbols in Hill's order: C, then H,
// then the rest alphabetically (without carbon all alphabetically); counts
// of 1 left out: "C2H6O", "H2O", "Ar13".
std::string Formula(const std::vector<std::string>& symbols);

}  // namespace melliflux

#endif
