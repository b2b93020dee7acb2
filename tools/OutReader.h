#ifndef MELLIFLUX_TOOLS_OUTREADER_H
#define MELLIFLUX_TOOLS_OUTREADER_H

#include <string>
#include <vector>

namespace melliflux {

// outreader turns a Gaussian log into the output file of the external-program
// protocol: the atom count, the energy of the last " SCF Done:" line (hartree,
// as printed) and one "X x y z" line per row of the structure that energy
// belongs to, the last standard-orientation table before it. Errors are
// printed to standard output, where the caller collects the result, and end
// the program with status 255; nothing else is printed then.

// Energy and coordinates (x, y, z per row, in table order) of the log at path.
void ReadGaussianOutput(const std::string& path, double& energy, std::vector<double>& coordinates);

// The outreader program; returns its exit status.
int OutReaderMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
