#ifndef MELLIFLUX_FUZZ_FUZZSUPPORT_H
#define MELLIFLUX_FUZZ_FUZZSUPPORT_H

// Shared pieces of the libFuzzer targets. The readers take file paths, so
// each input is written to a scratch file of this process first; a reader
// that rejects the input takes the suite's error exit, which in the fuzzing
// build throws FuzzedExit back to the target. What a reader accepts is then
// checked: a non-finite number taken as a result is a finding like a crash.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ToolExit.h"

namespace melliflux::fuzz {

// A scratch file named after the process and a tag, removed at exit.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& tag) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/melliflux-fuzz-" +
            std::to_string(::getpid()) + "-" + tag;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Write(const std::uint8_t* data, std::size_t size) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path_;
  }
  const std::string& Write(const std::string& text) const {
    return Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs a reader; true when it returned, false when it rejected the input
// through the error exit.
template <class Reader>
bool Accepts(Reader reader) {
  try {
    reader();
    return true;
  } catch (const FuzzedExit&) {
    return false;
  }
}

// A finding: the reader accepted a non-finite number as a result (unless
// MELLIFLUX_FUZZ_ALLOW_NONFINITE is set, to look past a known one).
inline void RequireFinite(double value, const char* what) {
  static const bool allowed = std::getenv("MELLIFLUX_FUZZ_ALLOW_NONFINITE") != nullptr;
  if (!allowed && !std::isfinite(value)) {
    std::fprintf(stderr, "FINDING: non-finite %s accepted as a result: %g\n", what, value);
    std::abort();
  }
}

// The input as text up to its first NUL byte, and what follows it.
inline void SplitAtNul(const std::uint8_t* data, std::size_t size, std::string& first,
                       std::string& rest) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  first = all.substr(0, nul);
  rest = nul == std::string::npos ? std::string() : all.substr(nul + 1);
}

}  // namespace melliflux::fuzz

#endif
