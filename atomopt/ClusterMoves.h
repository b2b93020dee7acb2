#ifndef MELLIFLUX_ATOMOPT_CLUSTERMOVES_H
#define MELLIFLUX_ATOMOPT_CLUSTERMOVES_H

#include <vector>

namespace melliflux {

// Moves of the funnel search. They work on the geometry alone (3N
// coordinates, x, y, z per atom), so they serve every force field, the
// external program included, and they keep a relaxed structure close to a
// minimum: only a few atoms go far, the rest stay where they were.
class ClusterMoves {
 public:
  // Atoms closer than this many neighbour distances are bonded neighbours.
  static constexpr double kBond = 1.3;

  // The nearest-neighbour distance of the structure: the median over the
  // atoms of the distance to their nearest neighbour; 0 below two atoms.
  static double NeighbourDistance(const std::vector<double>& x);

  // Number of other atoms closer than cutoff to each atom.
  static std::vector<int> Coordination(const std::vector<double>& x, double cutoff);

  // Takes the count least-coordinated atoms (the least bound of a cluster
  // with short-range bonds) off the surface and puts each, one after the
  // other, on the vacant surface site with the most neighbours: a hollow
  // above a triangle of bonded atoms that no atom crowds. Structures of
  // fewer than four atoms have no such sites and are left as they are.
  static void RelocateSurfaceAtoms(std::vector<double>& x, int count, double d);

  // Puts the least-coordinated atom (a random one among equals) at a random
  // point within radius of the centre of the structure.
  static void MoveSurfaceAtomInside(std::vector<double>& x, double d, double radius);

  // Displaces count distinct atoms drawn at random (all of them when count
  // is at least the number of atoms) by up to step along each axis.
  static void DisplaceAtoms(std::vector<double>& x, int count, double step);

  // Sum over the atom pairs of their distances, times weight; the gradient
  // of that sum is added to g. The compaction term of the funnel search's
  // first relaxation phase: it pulls a structure together, so that compact
  // structures gather the starts around them.
  static double AddCompaction(const std::vector<double>& x, double weight,
                              std::vector<double>& g);
};

}  // namespace melliflux

#endif
