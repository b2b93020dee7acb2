#ifndef MELLIFLUX_COMMON_TEXTFILE_H
#define MELLIFLUX_COMMON_TEXTFILE_H

#include <cstddef>
#include <string>
#include <vector>

namespace melliflux {

// Reads the whole file into text; false (text empty) when it cannot be read:
// missing, unreadable, a directory or a device, or larger than memory. Never
// throws, so that every caller can end with its own "cannot open" message.
bool ReadWholeFile(const std::string& path, std::string& text);

// Splits at line feeds. The line feed is not part of a line; text after the
// last line feed forms a line only when it is not empty. Carriage returns stay.
std::vector<std::string> SplitLines(const std::string& text);

// Hands out the lines of a text one after another; past the end every line
// reads as empty, which is how the file formats treat a missing line.
class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(const std::string& text) : lines_(SplitLines(text)) {}

  // Reads path whole; false when it cannot be read (ReadWholeFile), and the
  // file is then empty.
  bool Open(const std::string& path);

  const std::string& Next();
  bool AtEnd() const { return next_ >= lines_.size(); }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

}  // namespace melliflux

#endif
