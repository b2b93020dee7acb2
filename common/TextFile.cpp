#include "TextFile.h"

#include <fstream>
#include <ios>
#include <iterator>

namespace melliflux {

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return false;
  // A directory opens like a file, and the first read throws: it counts as
  // a file that cannot be read, as does any other read error.
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    text.clear();
    return false;
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool TextFile::Open(const std::string& path) {
  std::string text;
  const bool ok = ReadWholeFile(path, text);
  lines_ = SplitLines(text);
  next_ = 0;
  return ok;
}

const std::string& TextFile::Next() {
  static const std::string kEmpty;
  if (next_ >= lines_.size()) return kEmpty;
  return lines_[next_++];
}

}  // namespace melliflux
