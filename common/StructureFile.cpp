#include "StructureFile.h"

#include <cstdio>

namespace melliflux {

namespace {

void WriteAtomLines(std::FILE* f, const std::vector<std::string>& symbols,
                    const std::vector<double>& coordinates, const StructureFileStyle& style,
                    char omitPrefix) {
  for (std::size_t i = 0; i < symbols.size() && 3 * i + 2 < coordinates.size(); ++i) {
    if (omitPrefix != '\0' && !symbols[i].empty() && symbols[i][0] == omitPrefix) continue;
    std::fprintf(f, "%*s %15.8f %15.8f %15.8f\n", style.symbolWidth, symbols[i].c_str(),
                 coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);
  }
}

// Writes the file under a temporary name and renames it into place, so that
// a run ended by a signal mid-write still leaves the previous complete file
// (the running best structure is rewritten every generation).
template <class Body>
bool WriteReplacing(const std::string& path, Body body) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w");
  if (f == nullptr) return false;
  body(f);
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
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
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style) {
  return WriteReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%d\n%s\n", static_cast<int>(symbols.size()), secondLine.c_str());
    WriteAtomLines(f, symbols, coordinates, style, '\0');
  });
}

bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style) {
  return WriteReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%s\n\n%s\n\n0 1\n", style.route.c_str(), title.c_str());
    WriteAtomLines(f, symbols, coordinates, style, style.jobOmitPrefix);
    for (int k = 0; k < style.jobTrailingLineFeeds; ++k) std::fputc('\n', f);
  });
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  return WriteReplacing(path, [&](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); });
}

}  // namespace melliflux
