// gjfwriter: the option file (the input up to its first NUL byte) and the
// XYZ file (the rest), with the job it prints collected in memory. In a job
// that completes, every coordinate printed must be finite.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GjfWriter.h"
#include "TextFile.h"

namespace {

// Standard output goes into a memory buffer while the job is written.
class CapturedStdout {
 public:
  CapturedStdout() : saved_(stdout) {
    stdout = open_memstream(&buffer_, &size_);
    if (stdout == nullptr) std::abort();
  }
  ~CapturedStdout() {
    std::fclose(stdout);
    stdout = saved_;
    std::free(buffer_);
  }
  std::string Text() {
    std::fflush(stdout);
    return std::string(buffer_, size_);
  }

 private:
  std::FILE* saved_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile optionFile("options.txt");
  static const fuzz::ScratchFile xyzFile("job.xyz");
  std::string options, xyz;
  fuzz::SplitAtNul(data, size, options, xyz);
  optionFile.Write(options);
  xyzFile.Write(xyz);
  std::string header, trailer;
  if (!fuzz::Accepts([&] { LoadOptions(optionFile.Path(), header, trailer); })) return 0;
  CapturedStdout captured;
  if (!fuzz::Accepts([&] { WriteGJF(xyzFile.Path(), header, trailer); })) return 0;
  const std::string job = captured.Text();
  const std::size_t tail = trailer.size() + 3;  // "\n" trailer "\n\n"
  if (job.size() < header.size() + tail) std::abort();
  const std::string atoms = job.substr(header.size(), job.size() - header.size() - tail);
  for (const std::string& line : SplitLines(atoms)) {
    std::istringstream fields(line);
    std::vector<std::string> items;
    for (std::string item; fields >> item;) items.push_back(item);
    if (items.size() < 3) std::abort();
    for (std::size_t k = items.size() - 3; k < items.size(); ++k) {
      fuzz::RequireFinite(std::strtod(items[k].c_str(), nullptr), "printed coordinate");
    }
  }
  return 0;
}
