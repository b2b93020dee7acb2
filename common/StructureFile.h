#ifndef MELLIFLUX_COMMON_STRUCTUREFILE_H
#define MELLIFLUX_COMMON_STRUCTUREFILE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace melliflux {

// The suite's structure files. Coordinates are x, y, z per atom, symbols one
// per atom; every atom line is "%3s %15.8f %15.8f %15.8f" (the symbol width
// is a matter of style). The writers replace the file as a whole (an
// interrupted write leaves the old one) and return false when it cannot be
// written.

// What differs between the programs' structure files; the default is
// atomopt's layout.
struct StructureFileStyle {
  int symbolWidth = 3;
  std::string route = "#B3LYP/6-31+G(d) OPT FREQ";
  // Atoms whose symbol begins with this character are left out of the job
  // file (massless charge sites of rigid molecules); '\0' keeps every atom.
  char jobOmitPrefix = '\0';
  // Line feeds after the last atom line of the job file.
  int jobTrailingLineFeeds = 1;
};

// Creates path as a new file of its own, for writing with mode (as open
// takes it): whatever stands there is removed first (a symbolic link
// itself, never what it points to), and nothing that appears there again
// before the open is followed or reused. The descriptor, or -1 with errno
// saying why. Async-signal-safe: the error exit writes its files with it.
int CreateFreshFile(const char* path, mode_t mode);

// Writes all size bytes to fd, again after an interruption by a signal;
// false when a write fails. Async-signal-safe, for the error exit's texts
// and files.
bool WriteFully(int fd, const char* data, std::size_t size);

// Writes the file through body under the name path + ".part" and renames it
// into place, so that an interrupted or failed write leaves the previous file
// whole. False when the file cannot be created or written, or body returns
// false; nothing is left behind then (nor by an error exit or a signal in the
// middle), and errno tells why. A directory at path fails at once, before
// body runs.
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& body);
// Whether a failed write's errno means that the disk, the quota or the file
// size limit had no room left: the file was opened and could not be written.
bool IsLackOfSpace(int error);

// One atom line "%*s %15.8f %15.8f %15.8f": the symbol right-aligned in
// symbolWidth columns (0: the symbol as it stands).
void WriteAtomLine(std::FILE* f, const std::string& symbol, double x, double y, double z,
                   int symbolWidth = 3);

// "Energy = %15.8f au": the second line of a saved XYZ file.
std::string XYZEnergyLine(double energy);

// Count line, then secondLine as given, then the atom lines.
bool WriteXYZFile(const std::string& path, const std::string& secondLine,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style = StructureFileStyle());

// Route line, empty line, title, empty line, charge line "0 1", the atom
// lines and a final empty line: a Gaussian job.
bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style = StructureFileStyle());

// Replaces the file with text in the same way: another structure format (the
// ".cluster" file of rigidopt) written as a whole.
bool WriteTextFile(const std::string& path, const std::string& text);

// The title of a saved GJF file: "%d, Energy = %15.8f au".
std::string GJFEnergyTitle(int atoms, double energy);

}  // namespace melliflux

#endif
