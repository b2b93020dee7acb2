#ifndef MELLIFLUX_ATOMOPT_LATTICES_H
#define MELLIFLUX_ATOMOPT_LATTICES_H

#include <vector>

namespace melliflux {

struct Vec3D {
  double x, y, z;
};

// Shell generators. Each replaces the contents of points with the first M
// sites of its shape, centre first and then shell 1, 2, ... outwards; a shell
// may be cut short by M. Shell k of a polyhedron is its surface with edge
// k*spacing covered by a triangular grid of k intervals per edge, each site
// listed once. The lists are the caller's, so repeated calls reuse their
// storage.
void TetrahedronLattice(int M, std::vector<Vec3D>& points, double spacing);
void IcosahedronLattice(int M, std::vector<Vec3D>& points, double spacing);
// Each pentagonal face is cut into five triangles meeting at the face centre.
void DodecahedronLattice(int M, std::vector<Vec3D>& points, double spacing);
void OctahedronLattice(int M, double spacing, std::vector<Vec3D>& points);
// A simple cubic block (not face-centred, whatever the name says): shell c is
// the surface of the cube with faces at +-(c + 0.5)*spacing, listed as face
// interiors, then edge interiors, then the 8 corners.
void FaceCenteredCubicLattice(int M, std::vector<Vec3D>& points, double spacing);

// Turns every point about x by a, then about y by b, then about z by c, and
// then shakes each coordinate by rand01() - 0.5 (drawn x, y, z point by point).
void RotationLattice(double a, double b, double c, std::vector<Vec3D>& points);
// The two halves of RotationLattice.
void RotateLattice(double a, double b, double c, std::vector<Vec3D>& points);
void JitterLattice(std::vector<Vec3D>& points);

// Number of sites a random wrapper generates for N atoms: the first value of
// the shape's sequence that is at least N. Every N up to kMaxAtoms has one
// that fits in int; a larger N ends the run.
int RandomTetrahedronLatticeSiteCount(int N);
int RandomIcosahedronLatticeSiteCount(int N);
int RandomDodecahedronLatticeSiteCount(int N);
int RandomOctahedronLatticeSiteCount(int N);
int RandomFaceCenteredCubicLatticeSiteCount(int N);

// N sites picked at random from the shape's first sites, turned by random
// angles and shaken; coordinates is replaced by their 3N values (x, y, z per
// site).
void RandomTetrahedronLattice(int N, double spacing, std::vector<double>& coordinates);
void RandomIcosahedronLattice(int N, double spacing, std::vector<double>& coordinates);
void RandomDodecahedronLattice(int N, double spacing, std::vector<double>& coordinates);
void RandomOctahedronLattice(int N, double spacing, std::vector<double>& coordinates);
void RandomFaceCenteredCubicLattice(int N, double spacing,
                                    std::vector<double>& coordinates);

}  // namespace melliflux

#endif
