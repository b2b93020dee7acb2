#ifndef MELLIFLUX_TESTS_MOLECULEBUILDER_H
#define MELLIFLUX_TESTS_MOLECULEBUILDER_H

#include <cmath>
#include <string>
#include <vector>

namespace melliflux::test {

// Molecules built from bond lengths (Angstrom), angles and dihedrals
// (degrees), the way a Z-matrix gives them: each atom after the first is
// placed at distance r from atom a, at angle theta a-b and dihedral phi
// a-b-c (atoms counted from 0). Coordinates from the natural extension
// reference frame.
struct Molecule {
  std::vector<std::string> symbols;
  std::vector<double> xyz;

  int Add(const std::string& symbol, int a = -1, double r = 0, int b = -1, double theta = 0,
          int c = -1, double phi = 0) {
    const double deg = std::acos(-1.0) / 180.0;
    double p[3] = {0, 0, 0};
    const int n = static_cast<int>(symbols.size());
    if (n == 1) {
      p[2] = r;
    } else if (n == 2) {
      // In the xz plane, bent from the axis a-b.
      const double* A = &xyz[3 * a];
      const double* B = &xyz[3 * b];
      const double dir = B[2] > A[2] ? 1.0 : -1.0;
      p[0] = A[0] + r * std::sin(theta * deg);
      p[2] = A[2] + dir * r * std::cos(theta * deg);
    } else if (n >= 3) {
      const double* A = &xyz[3 * a];
      const double* B = &xyz[3 * b];
      const double* C = &xyz[3 * c];
      double bc[3], ab[3], nrm[3], m[3];
      for (int k = 0; k < 3; ++k) {
        bc[k] = A[k] - B[k];
        ab[k] = B[k] - C[k];
      }
      Normalize(bc);
      Cross(ab, bc, nrm);
      Normalize(nrm);
      Cross(nrm, bc, m);
      const double d[3] = {-r * std::cos(theta * deg),
                           r * std::sin(theta * deg) * std::cos(phi * deg),
                           r * std::sin(theta * deg) * std::sin(phi * deg)};
      for (int k = 0; k < 3; ++k) p[k] = A[k] + d[0] * bc[k] + d[1] * m[k] + d[2] * nrm[k];
    }
    symbols.push_back(symbol);
    xyz.insert(xyz.end(), p, p + 3);
    return n;
  }

  static void Cross(const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  }
  static void Normalize(double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= l;
  }

  double Distance(int i, int j) const {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += std::pow(xyz[3 * i + k] - xyz[3 * j + k], 2);
    return std::sqrt(s);
  }
};

// Ethanol, staggered, its hydroxyl hydrogen anti to the methyl carbon
// (torsion HOCC phi_oh) and the methyl turned by phi_me.
inline Molecule Ethanol(double phiOH = 180.0, double phiMe = 0.0, double rCO = 1.43) {
  Molecule m;
  const int c1 = m.Add("C");
  const int c2 = m.Add("C", c1, 1.53);
  const int o = m.Add("O", c2, rCO, c1, 109.5);
  for (double d : {60.0, 180.0, 300.0}) m.Add("H", c1, 1.09, c2, 109.5, o, d + phiMe);
  m.Add("H", c2, 1.09, c1, 109.5, o, 120.0);
  m.Add("H", c2, 1.09, c1, 109.5, o, 240.0);
  m.Add("H", o, 0.96, c2, 108.5, c1, phiOH);
  return m;
}

inline Molecule DimethylEther() {
  Molecule m;
  const int c1 = m.Add("C");
  const int o = m.Add("O", c1, 1.41);
  const int c2 = m.Add("C", o, 1.41, c1, 111.7);
  for (double d : {180.0, 60.0, 300.0}) m.Add("H", c1, 1.09, o, 109.5, c2, d);
  for (double d : {180.0, 60.0, 300.0}) m.Add("H", c2, 1.09, o, 109.5, c1, d);
  return m;
}

// Butane with the CCCC torsion phi (180: anti, 60: gauche).
inline Molecule Butane(double phi) {
  Molecule m;
  const int c1 = m.Add("C");
  const int c2 = m.Add("C", c1, 1.53);
  const int c3 = m.Add("C", c2, 1.53, c1, 112.0);
  const int c4 = m.Add("C", c3, 1.53, c2, 112.0, c1, phi);
  for (double d : {60.0, 180.0, 300.0}) m.Add("H", c1, 1.09, c2, 110.0, c3, d);
  for (double d : {60.0, 180.0, 300.0}) m.Add("H", c4, 1.09, c3, 110.0, c2, d);
  m.Add("H", c2, 1.09, c3, 109.0, c1, 120.0);
  m.Add("H", c2, 1.09, c3, 109.0, c1, 240.0);
  m.Add("H", c3, 1.09, c2, 109.0, c4, 120.0);
  m.Add("H", c3, 1.09, c2, 109.0, c4, 240.0);
  return m;
}

}  // namespace melliflux::test

#endif
