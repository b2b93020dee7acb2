#include "OutReader.h"

#include <cstdio>

#include "LineGrammar.h"
#include "StandardOutput.h"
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

// The energy of the last " SCF Done:" line; title receives where that line
// starts.
double ReadEnergy(const std::string& path, const std::string& text, std::size_t& title) {
  title = text.rfind(kEnergyTitle);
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

enum class TableRead { kComplete, kCutShort, kBadRow };

// The rows of the orientation table whose title starts at title, x, y, z per
// row. A table without room for its heading or without its closing ruling is
// cut short; a row not of the row form is handed back in badRow.
TableRead ReadTable(const std::string& text, std::size_t title, std::vector<double>& coordinates,
                    std::string& badRow) {
  if (text.size() - title < kTableHeading) return TableRead::kCutShort;
  const std::size_t first = title + kTableHeading;
  const std::size_t end = text.find(kRuling, first);
  if (end == std::string::npos) return TableRead::kCutShort;
  coordinates.clear();
  std::vector<double> row;
  for (const std::string& line : SplitLines(text.substr(first, end - first))) {
    if (!MatchNumbers(line, "iiirrr", row)) {
      badRow = line;
      return TableRead::kBadRow;
    }
    coordinates.insert(coordinates.end(), row.begin() + 3, row.end());
  }
  return TableRead::kComplete;
}

// The structure the energy whose line starts at energyTitle belongs to: the
// last table before that line. A log that ends between a step's table and
// its energy (a failed or cut optimization) holds a newer table after it,
// which belongs to no energy. A converged optimization, though, prints its
// final structure once more after the last energy; a last table that holds
// the same coordinates is taken as printed (it may differ in the signs of
// zeros).
void ReadCoordinates(const std::string& path, const std::string& text, std::size_t energyTitle,
                     std::vector<double>& coordinates) {
  const std::string before = text.substr(0, energyTitle);
  const std::size_t title = before.rfind(kOrientationTitle);
  std::string badRow;
  const TableRead read = title == std::string::npos
                             ? TableRead::kCutShort
                             : ReadTable(before, title, coordinates, badRow);
  if (read == TableRead::kCutShort) {
    ToolExit("Error: Cannot read coordinates in file [ %s ].\n", path.c_str());
  }
  if (read == TableRead::kBadRow) IncorrectFormat(path, badRow);

  const std::size_t last = text.rfind(kOrientationTitle);
  if (last == std::string::npos || last < energyTitle) return;
  std::vector<double> reprint;
  if (ReadTable(text, last, reprint, badRow) == TableRead::kComplete && reprint == coordinates) {
    coordinates = reprint;
  }
}

}  // namespace

void ReadGaussianOutput(const std::string& path, double& energy, std::vector<double>& coordinates) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    ToolExit("Error: Cannot open input file [ %s ].\n", path.c_str());
  }
  std::size_t energyTitle = 0;
  energy = ReadEnergy(path, text, energyTitle);
  ReadCoordinates(path, text, energyTitle, coordinates);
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
  return StandardOutput::Finish(0, 255);
}

}  // namespace melliflux
