/*
 * Reads an input file by position: the constructor opens it, and each call to a reader takes the
 * next line, trims a copy for matching and keeps the raw line for the error text. The order of the
 * calls is therefore the file's layout, and a mismatch ends the run rather than returning.
 */
#include "InputFileLines.h"

#include <cmath>

#include "LineGrammar.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

InputFileLines::InputFileLines(const std::string& fileName) : fileName_(fileName) {
  if (!file_.Open(fileName)) {
    RunStatus::ErrorTermination("Cannot open input file [ %s ].", fileName.c_str());
  }
}

int InputFileLines::Integer(const char* kindMessage) {
  const std::string& raw = file_.Next();
  int value = 0;
  if (!MatchInteger(triminput(raw), value)) Fail(raw, kindMessage);
  return value;
}

double InputFileLines::Real(const char* kindMessage) {
  const std::string& raw = file_.Next();
  double value = 0.0;
  if (!MatchReal(triminput(raw), value) || !std::isfinite(value)) Fail(raw, kindMessage);
  return value;
}

std::string InputFileLines::Word(const char* kindMessage) {
  const std::string& raw = file_.Next();
  std::string value;
  if (!MatchWord(triminput(raw), value)) Fail(raw, kindMessage);
  return value;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The format is no literal here, so the compiler cannot check it: message must take an int first
// and a string second. Zero is refused too.
void InputFileLines::Positive(int value, const char* message) const {
  if (value <= 0) RunStatus::ErrorTermination(message, value, fileName_.c_str());
}
#pragma GCC diagnostic pop

// Never returns, so a reader that gets past its check holds a matched value.
void InputFileLines::Fail(const std::string& raw, const char* kindMessage) const {
  RunStatus::ErrorTermination("Error input in [ %s ] near \n    %s \n%s", fileName_.c_str(),
                              raw.c_str(), kindMessage);
}

}  // namespace melliflux
