#ifndef MELLIFLUX_RIGIDOPT_RIGIDMOVES_H
#define MELLIFLUX_RIGIDOPT_RIGIDMOVES_H

#include <vector>

#include "RMCluster.h"

namespace melliflux {

// Rigid-body moves of the funnel search. They change poses only, so they
// serve every molecule file (one-site ions, linear, planar and other
// molecules), and they keep a relaxed cluster close to a minimum: a few
// molecules go far or turn, the rest stay where they were.
class RigidMoves {
 public:
  // Centres closer than this many neighbour distances are neighbours.
  static constexpr double kBond = 1.3;
  // A site closer than this many neighbour distances to a centre is taken.
  static constexpr double kCrowded = 0.8;
  // Random molecules a loop of hydrogen bonds is sought from.
  static constexpr int kLoopAttempts = 20;

  // The median over the molecules of the distance from its centre to the
  // nearest other centre; 0 below two molecules.
  static double NeighbourDistance(const RMCluster& c);
  // Number of neighbours of every molecule.
  static int Bonds(const RMCluster& c, double d);

  // A rotation drawn uniformly from all rotations.
  static void RandomRotation(double R[9]);
  // A turn about a random axis by an angle drawn uniformly up to maxAngle.
  static void RandomTurn(double maxAngle, double R[9]);

  // Takes the count least-bound molecules (the highest sums of pair
  // energies) off the cluster and puts each, one after the other, at the
  // best of tries candidate places on the surface: a neighbour distance d
  // from a molecule's centre, no other centre crowding it, with a fresh
  // orientation; the best is the lowest pair energy with the molecules in
  // place. One molecule is left as it is.
  static void RelocateLeastBound(RMCluster& c, int count, double d, int tries);
  // Turns count molecules drawn at random in place to fresh orientations.
  static void TurnMolecules(RMCluster& c, int count);
  // Cut and splice: a plane through the centre of c in a random direction;
  // c keeps its molecules on one side and takes, per component, as many of
  // the molecules of other (turned as a whole by a random rotation about its
  // own centre) from the other side as it gave up.
  static void Splice(RMCluster& c, const RMCluster& other);
  // Displaces every centre by up to step along each axis and turns every
  // molecule about its centre by up to maxAngle.
  static void Shake(RMCluster& c, double step, double maxAngle);
  // Reverses a closed loop of hydrogen bonds, the elementary change of a
  // hydrogen-bond network that keeps every molecule's count of donated and
  // accepted bonds. Molecule i donates to a neighbour j (centres within
  // kBond * d) whose centre one of i's positively charged sites lies nearer
  // to than any of j's lies to i's. A loop is followed along donations from
  // a random molecule; each of its molecules is turned about its centre so
  // that a planar molecule (water) becomes its mirror image through the
  // plane between the directions to its two loop neighbours: it now does
  // towards the one what it did towards the other, and bonds off the loop,
  // roughly symmetric to that plane, stay. Returns the loop's molecules in
  // the order of their donations before the move; none (and c unchanged)
  // where no loop of three or more is found, as for molecules without
  // charged sites.
  static std::vector<int> ReverseLoop(RMCluster& c, double d);
};

}  // namespace melliflux

#endif
