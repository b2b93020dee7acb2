#include "StructureFile.h"

#include <cstdio>

namespace melliflux {

namespace {

void WriteAtomLines(std::FILE* f, const std::vector<std::string>& symbols,
                    const std::vector<double>& coordinates) {
  for (std::size_t i = 0; i < symbols.size() && 3 * i + 2 < coordinates.size(); ++i) {
    std::fprintf(f, "%3s %15.8f %15.8f %15.8f\n", symbols[i].c_str(), coordinates[3 * i],
                 coordinates[3 * i + 1], coordinates[3 * i + 2]);
  }
}

bool Close(std::FILE* f) {
  const bool failed = std::ferror(f) != 0;
  return (std::fclose(f) == 0) && !failed;
}

}  // namespace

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
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%d\n%s\n", static_cast<int>(symbols.size()), secondLine.c_str());
  WriteAtomLines(f, symbols, coordinates);
  return Close(f);
}

bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "#B3LYP/6-31+G(d) OPT FREQ\n\n%s\n\n0 1\n", title.c_str());
  WriteAtomLines(f, symbols, coordinates);
  std::fprintf(f, "\n");
  return Close(f);
}

}  // namespace melliflux
