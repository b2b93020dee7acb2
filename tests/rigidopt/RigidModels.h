#ifndef MELLIFLUX_TESTS_RIGIDOPT_RIGIDMODELS_H
#define MELLIFLUX_TESTS_RIGIDOPT_RIGIDMODELS_H

// Molecule files shared by the rigidopt tests, a helper that loads a
// cluster from a cluster file written into a temporary directory, and a
// check that a matrix is a rotation.

#include <string>
#include <utility>
#include <vector>

#include "RMCluster.h"
#include "TestSupport.h"

namespace melliflux::test {

// TIP4P water: O carries the Lennard-Jones site, M (symbol q) the negative
// charge 0.15 Å from O on the bisector. O-H 0.9572 Å, H-O-H 104.52 degrees.
inline const char* const kTip4p =
    "4\n"
    "TIP4P water\n"
    "O    0.00000000  0.00000000  0.00000000\n"
    "H    0.75695033  0.00000000  0.58588228\n"
    "H   -0.75695033  0.00000000  0.58588228\n"
    "q    0.00000000  0.00000000  0.15000000\n"
    "TIP4P\n"
    " 0.00  0.64852  3.15365  # O\n"
    " 0.52  0.0      0.0      # H\n"
    " 0.52  0.0      0.0      # H\n"
    "-1.04  0.0      0.0      # M\n";

// A linear three-site molecule (carbon dioxide after Harris and Yung).
inline const char* const kLinear =
    "3\n"
    "CO2, linear\n"
    "O  0.0 0.0 -1.149\n"
    "C  0.0 0.0  0.0\n"
    "O  0.0 0.0  1.149\n"
    "EPM2\n"
    "-0.3256 0.6694 3.033\n"
    " 0.6512 0.2339 2.757\n"
    "-0.3256 0.6694 3.033\n";

// A planar four-site molecule (formaldehyde-like, with unequal charges).
inline const char* const kPlanar =
    "4\n"
    "planar\n"
    "C  0.0    0.0   0.0\n"
    "O  0.0    0.0   1.21\n"
    "H  0.94   0.0  -0.54\n"
    "H -0.94   0.0  -0.54\n"
    "planar\n"
    " 0.45 0.4393 3.75\n"
    "-0.45 0.8786 2.96\n"
    " 0.00 0.1255 2.42\n"
    " 0.00 0.1255 2.42\n";

// A pyramidal four-site molecule (ammonia-like).
inline const char* const kPyramid =
    "4\n"
    "pyramid\n"
    "N  0.0     0.0    0.0\n"
    "H  0.9377  0.0    0.3816\n"
    "H -0.4689  0.8121 0.3816\n"
    "H -0.4689 -0.8121 0.3816\n"
    "pyramid\n"
    "-1.02 0.7113 3.42\n"
    " 0.34 0.0    0.0\n"
    " 0.34 0.0    0.0\n"
    " 0.34 0.0    0.0\n";

// One-site ions.
inline const char* const kSodium = "1\nNa+\nNa 0 0 0\nion\n1.0 0.0116 3.330\n";
inline const char* const kChloride = "1\nCl-\nCl 0 0 0\nion\n-1.0 0.4937 4.417\n";

// Writes the molecule files (name, text) into dir and a cluster file whose
// component lines name them by absolute path with the given counts, followed
// by the lines in tail (the start line and any poses); loads and returns it.
inline RMCluster LoadCluster(const TempDir& dir,
                             const std::vector<std::pair<std::string, std::string>>& molecules,
                             const std::vector<int>& counts, const std::string& tail) {
  std::string text = std::to_string(molecules.size()) + "\n";
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    const std::string path = dir.Write(molecules[i].first, molecules[i].second);
    text += path + " " + std::to_string(counts[i]) + "\n";
  }
  text += tail;
  RMCluster c;
  c.LoadRMCluster(dir.Write("test.cluster", text));
  return c;
}

// The energy of the cluster saved in the .cluster file path, computed anew
// from its poses (not the energy line it carries).
inline double RecomputedEnergy(const std::string& path) {
  RMCluster saved;
  saved.LoadRMCluster(path);
  double e = 0.0;
  std::vector<double> g;
  saved.ComputEnergyGrad(e, g);
  return e;
}

// R (row by row) is orthonormal with determinant +1: a proper rotation.
inline void ExpectRotation(const double R[9]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) dot += R[3 * i + k] * R[3 * j + k];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
  const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
  EXPECT_NEAR(det, 1.0, 1e-12);
}

}  // namespace melliflux::test

#endif
