#include "OutReader.h"

#include <cstdio>

#include "LineGrammar.h"
#include "TextFile.h"
#include "ToolExit.h"

namespace melliflux {

namespace {

const char* const kEnergyTitle = " SCF Done:";
const char* const kOrientationTitle = "                         Standard orientation:";
// The title line, the rulings and the two heading lines of the orientation
// table have fixed widths: the first row starts this far after the title.
const std::size_t kTableHeading = 349;
const std::string kRuling =
    " ---------------------------------------------------------------------";

[[noreturn]] void IncorrectFormat(const std::string& path, const std::string& text) {
  ToolExit("Error: Incorrect Gaussian format in [ %s ] near \n    %s \n", path.c_str(),
           text.c_str());
}

double ReadEnergy(const std::string& path, const std::string& text) {
  const std::size_t title = text.rfind(kEnergyTitle);
  const std::size_t equals = title == std::string::npos ? title : text.find('=', title);
  const std::size_t unit = equals == std::string::npos ? equals : text.find("A.U.", equals + 1);
  if (unit == std::string::npos) {
    ToolExit("Error: Cannot read energy in file [ %s ].\n", path.c_str());
  }
  const std::string value = text.substr(equals + 1, unit - equals - 1);
  double energy = 0.0;
  if (!MatchReal(value, energy)) IncorrectFormat(path, value);
  return energy;
}

void ReadCoordinates(const std::string& path, const std::string& text,
                     std::vector<double>& coordinates) {
  const std::size_t title = text.rfind(kOrientationTitle);
  if (title == std::string::npos || text.size() - title < kTableHeading) {
    ToolExit("Error: Cannot read coordinates in file [ %s ].\n", path.c_str());
  }
  const std::size_t first = title + kTableHeading;
  const std::size_t end = text.find(kRuling, first);
  if (end == std::string::npos) {
    ToolExit("Error: Cannot read coordinates in file [ %s ].\n", path.c_str());
  }
  coordinates.clear();
  std::vector<double> row;
  for (const std::string& line : SplitLines(text.substr(first, end - first))) {
    if (!MatchNumbers(line, "iiirrr", row)) IncorrectFormat(path, line);
    coordinates.insert(coordinates.end(), row.begin() + 3, row.end());
  }
}

}  // namespace

void ReadGaussianOutput(const std::string& path, double& energy, std::vector<double>& coordinates) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    ToolExit("Error: Cannot open input file [ %s ].\n", path.c_str());
  }
  energy = ReadEnergy(path, text);
  ReadCoordinates(path, text, coordinates);
  // A table without rows holds no structure: read back, it would pass for a
  // result of no atoms.
  if (coordinates.empty()) {
    ToolExit("Error: Cannot read coordinates in file [ %s ].\n", path.c_str());
  }
}

int OutReaderMain(int argc, char* argv[]) {
  if (argc != 2) ToolExit("outreader outfn\n");
  double energy = 0.0;
  std::vector<double> coordinates;
  ReadGaussianOutput(argv[1], energy, coordinates);
  std::printf("%d\n%15.8f\n", static_cast<int>(coordinates.size() / 3), energy);
  for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3) {
    std::printf("X %15.8f %15.8f %15.8f\n", coordinates[i], coordinates[i + 1],
                coordinates[i + 2]);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace melliflux
