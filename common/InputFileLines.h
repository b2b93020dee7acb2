#ifndef MELLIFLUX_COMMON_INPUTFILELINES_H
#define MELLIFLUX_COMMON_INPUTFILELINES_H

#include <string>

#include "TextFile.h"

namespace melliflux {

// The positional input file of an optimizer, line after line. Each line is
// trimmed of its comment and surrounding white space (triminput) and must
// then match its kind whole; otherwise the run ends with
// "Error input in [ FILE ] near \n    LINE \nKIND-MESSAGE", the line quoted as
// read. A file that cannot be opened ends the run at construction.
class InputFileLines {
 public:
  explicit InputFileLines(const std::string& fileName);

  int Integer(const char* kindMessage);
  // A finite real: infinity where a number stands is no number to run with.
  double Real(const char* kindMessage);
  // A run of printable characters without blanks.
  std::string Word(const char* kindMessage);
  // Ends the run with message (a format taking the value, then the file
  // name) unless value is positive.
  void Positive(int value, const char* message) const;

  const std::string& FileName() const { return fileName_; }

 private:
  [[noreturn]] void Fail(const std::string& raw, const char* kindMessage) const;

  std::string fileName_;
  TextFile file_;
};

}  // namespace melliflux

#endif
