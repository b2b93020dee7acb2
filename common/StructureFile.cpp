#include "StructureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "TransientFiles.h"

namespace melliflux {

namespace {

// The atom lines, without the atoms whose symbol begins with omitPrefix
// ('\0': every atom).
void WriteAtomLines(std::FILE* f, const std::vector<std::string>& symbols,
                    const std::vector<double>& coordinates, int symbolWidth, char omitPrefix) {
  for (std::size_t i = 0; i < symbols.size() && 3 * i + 2 < coordinates.size(); ++i) {
    if (omitPrefix != '\0' && !symbols[i].empty() && symbols[i][0] == omitPrefix) continue;
    WriteAtomLine(f, symbols[i], coordinates[3 * i], coordinates[3 * i + 1],
                  coordinates[3 * i + 2], symbolWidth);
  }
}

// Creates the temporary file as a new file of its own (CreateFreshFile).
std::FILE* CreatePart(const std::string& part) {
  const int fd = CreateFreshFile(part.c_str(), 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(part.c_str());
  }
  return f;
}

}  // namespace

// A temporary name left by a killed run is removed first; unlink removes a
// symbolic link itself, never what it points to, and O_EXCL refuses anything
// that is there again by the time of the open, a link included, so the
// write can never land in a file planted under the temporary name.
int CreateFreshFile(const char* path, mode_t mode) {
  if (::unlink(path) != 0 && errno != ENOENT) return -1;
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the file under a temporary name and renames it into place, so that
// a run ended by a signal mid-write still leaves the previous complete file
// (the running best structure is rewritten as the search improves it).
// The ".part" file is registered with the run's error exit for as long as
// it exists, so that a signal or an error in the middle of a write leaves
// nothing but the previous file.
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& body) {
  // A directory in the file's place can never be replaced: say so before
  // the body runs (it may ask questions first).
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const std::string part = path + ".part";
  TransientFiles::Add(part);
  std::FILE* f = CreatePart(part);
  if (f == nullptr) {
    const int error = errno;
    TransientFiles::Forget(part);
    errno = error;
    return false;
  }
  errno = 0;
  const bool completed = body(f);
  const bool failed = !completed || std::ferror(f) != 0;
  int error = failed ? errno : 0;
  const bool closed = std::fclose(f) == 0;
  if (closed && !failed && std::rename(part.c_str(), path.c_str()) == 0) {
    TransientFiles::Forget(part);
    return true;
  }
  // The first cause counts: the write that found no room, not the close after it.
  if (error == 0) error = errno;
  std::remove(part.c_str());
  TransientFiles::Forget(part);
  errno = error;
  return false;
}

bool IsLackOfSpace(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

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
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style) {
  return WriteFileReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%d\n%s\n", static_cast<int>(symbols.size()), secondLine.c_str());
    WriteAtomLines(f, symbols, coordinates, style.symbolWidth, '\0');
    return true;
  });
}

bool WriteGJFFile(const std::string& path, const std::string& title,
                  const std::vector<std::string>& symbols, const std::vector<double>& coordinates,
                  const StructureFileStyle& style) {
  return WriteFileReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%s\n\n%s\n\n0 1\n", style.route.c_str(), title.c_str());
    WriteAtomLines(f, symbols, coordinates, style.symbolWidth, style.jobOmitPrefix);
    for (int k = 0; k < style.jobTrailingLineFeeds; ++k) std::fputc('\n', f);
    return true;
  });
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  return WriteFileReplacing(path, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
}

}  // namespace melliflux
