#ifndef MELLIFLUX_TESTS_ATOMOPT_LENNARDJONESFIXTURES_H
#define MELLIFLUX_TESTS_ATOMOPT_LENNARDJONESFIXTURES_H

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace melliflux::test {

// Published global minimum of the 13-atom Lennard-Jones cluster (epsilon = sigma = 1).
inline constexpr double kLJ13Minimum = -44.326801;

// Writes the parameter file of n identical atoms (sigma = epsilon = 1) into dir.
inline std::string LennardJonesFile(const TempDir& dir, int n) {
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += "1.0 1.0\n";
  return dir.Write("lj" + std::to_string(n) + ".txt", text);
}

// The Mackay icosahedron of 13 atoms: a centre and the 12 vertices
// (0, +-1, +-phi) and their cyclic permutations, scaled to the radius r.
inline std::vector<double> Icosahedron13(double r) {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double scale = r / std::sqrt(1.0 + phi * phi);
  std::vector<double> x = {0.0, 0.0, 0.0};
  for (const double a : {-1.0, 1.0}) {
    for (const double b : {-phi, phi}) {
      const double v[3][3] = {{0.0, a, b}, {a, b, 0.0}, {b, 0.0, a}};
      for (const auto& p : v) {
        for (const double c : p) x.push_back(c * scale);
      }
    }
  }
  return x;
}

}  // namespace melliflux::test

#endif
