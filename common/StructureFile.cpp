#include "StructureFile.h"

#include <cstdio>

namespace melliflux {

namespace {

void WriteAtomLines(std::FILE* f, const std::vector<std::string>& symbols,
                    const std::vector<double>& coordinates) {
  for (std::size_t i = 0; i < symbols.size() && 3 * i + 2 < coordinates.size(); ++i) {
    WriteAtomLine(f, symbols[i], coordinates[3 * i], coordinates[3 * i + 1],
                  coordinates[3 * i + 2]);
  }
}

}  // namespace

// A run ended by a signal mid-write still leaves the previous complete file
// (the running best structure is rewritten every generation).
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& body) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w");
  if (f == nullptr) return false;
  const bool completed = body(f);
  const bool failed = !completed || std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

void WriteAtomLine(std::FILE* f, const std::string& symbol, double x, double y, double z,
                   int symbolWidth) {
  std::fprintf(f, "%*s %15.8f %15.8f %15.8f\n", symbolWidth, symbol.c_str(), x, y, z);
}

std::string XYZEnergyLine(double energy) {
  char line[64];
  std::snprintf(line, sizeof line, "Energy = %15.8f au", energy);
  return line;
}

std::string GJFEnergyTitle(int atoms, double energy) {
  char line[96];
  std::snprintf(line, sizeof line, "%d, Energy = %15.8f au", atoms, energy);
  return line;
}

bool WriteXYZFile(const std::string& path, const std::string& secondLine,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates) {
  return WriteFileReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%d\n%s\n", static_cast<int>(symbols.size()), secondLine.c_str());
    WriteAtomLines(f, symbols, coordinates);
    return true;
  });
}

bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates) {
  return WriteFileReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "#B3LYP/6-31+G(d) OPT FREQ\n\n%s\n\n0 1\n", title.c_str());
    WriteAtomLines(f, symbols, coordinates);
    std::fprintf(f, "\n");
    return true;
  });
}

}  // namespace melliflux
