#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_PARAMETERFILE_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_PARAMETERFILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "TextFile.h"

namespace melliflux {

// Reader of force-field parameter files. The constructor opens the file,
// reads it whole and takes its first line as the atom count N (which must
// be at least 1 and at most kMaxAtoms); every failure ends the run with its
// message.
class ParameterFile {
 public:
  explicit ParameterFile(const std::string& path);
  // A file of "key value" lines without the atom count: blank lines and
  // lines whose first non-blank character is '#' are skipped.
  struct KeyValueLines {};
  ParameterFile(const std::string& path, KeyValueLines);

  // The next key and the rest of its line (blanks trimmed) of a key-value
  // file; false past its end. A key without a value ends the run with the
  // format message.
  bool NextKeyValue(std::string& key, std::string& value);
  // The line NextKeyValue returned last.
  const std::string& CurrentLine() const { return current_; }
  // Ends the run with the message naming key as unknown in this file.
  [[noreturn]] void UnknownKey(const std::string& key) const;

  int N() const { return n_; }
  const std::string& Path() const { return path_; }

  // The next line as a sequence of numbers ('i' integer, 'r' real per value);
  // a line that does not match in full, a missing one included, ends the run.
  std::vector<double> ReadNumbers(const std::string& kinds);
  // count lines of the same layout, each appended to the columns of out:
  // out[k] receives the k-th value of every line, in file order. The count
  // is unsigned and wide: a per-pair count N(N-1)/2 outgrows int.
  void ReadColumns(std::size_t count, const std::string& kinds,
                   std::vector<std::vector<double>>& out);

  // The next line as it stands; empty past the end of the file.
  const std::string& NextLine() { return lines_.Next(); }
  bool AtEnd() const { return lines_.AtEnd(); }

  // Ends the run with the format message quoting line.
  [[noreturn]] void FormatError(const std::string& line) const;

 private:
  std::string path_;
  TextFile lines_;
  int n_ = 0;
  std::string current_;
};

}  // namespace melliflux

#endif
