#ifndef MELLIFLUX_COMMON_STRUCTUREFILE_H
#define MELLIFLUX_COMMON_STRUCTUREFILE_H

#include <string>
#include <vector>

namespace melliflux {

// The suite's structure files. Coordinates are x, y, z per atom, symbols one
// per atom; every atom line is "%3s %15.8f %15.8f %15.8f". The writers
// replace the file as a whole (an interrupted write leaves the old one) and
// return false when it cannot be written.

// "Energy = %15.8f au": the second line of a saved XYZ file.
std::string XYZEnergyLine(double energy);

// Count line, then secondLine as given, then the atom lines.
bool WriteXYZFile(const std::string& path, const std::string& secondLine,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates);

// Route line, empty line, title, empty line, charge line "0 1", the atom
// lines and a final empty line: a Gaussian job.
bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates);

// The title of a saved GJF file: "%d, Energy = %15.8f au".
std::string GJFEnergyTitle(int atoms, double energy);

}  // namespace melliflux

#endif
