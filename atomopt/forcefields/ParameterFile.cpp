/*
 * Turns the lines of a parameter file into numbers or key-value pairs, for two kinds of file. One
 * constructor takes an atom count from the first line, after which ReadNumbers and ReadColumns
 * consume the following lines in order. The other leaves the count at 0 and is meant for
 * NextKeyValue. Both kinds advance the same line position, so the order of calls must follow the
 * layout of the file.
 */
#include "ParameterFile.h"

#include <algorithm>

#include "ForceField.h"
#include "LineGrammar.h"
#include "RunStatus.h"

namespace melliflux {

ParameterFile::ParameterFile(const std::string& path) : path_(path) {
  if (!lines_.Open(path)) {
    RunStatus::ErrorTermination("Fail to open parameter file [ %s ].", path.c_str());
  }
  const std::string& first = lines_.Next();
  if (!MatchInteger(first, n_)) FormatError(first);
  if (n_ < 1) {
    RunStatus::ErrorTermination("The parameter number (%d) in [ %s ] should be positive.", n_,
                                path.c_str());
  }
  if (n_ > kMaxAtoms) {
    RunStatus::ErrorTermination("The parameter number (%d) in [ %s ] should not exceed %d.", n_,
                                path.c_str(), kMaxAtoms);
  }
}

ParameterFile::ParameterFile(const std::string& path, KeyValueLines) : path_(path) {
  if (!lines_.Open(path)) {
    RunStatus::ErrorTermination("Fail to open parameter file [ %s ].", path.c_str());
  }
}

bool ParameterFile::NextKeyValue(std::string& key, std::string& value) {
  static const char* const kBlank = " \t\r";
  while (!lines_.AtEnd()) {
    current_ = lines_.Next();
    const std::size_t start = current_.find_first_not_of(kBlank);
    // Only a leading '#' starts a comment; one further along the line stays part of the value.
    if (start == std::string::npos || current_[start] == '#') continue;
    const std::size_t keyEnd = current_.find_first_of(kBlank, start);
    const std::size_t valueStart =
        keyEnd == std::string::npos ? keyEnd : current_.find_first_not_of(kBlank, keyEnd);
    if (valueStart == std::string::npos) FormatError(current_);
    key = current_.substr(start, keyEnd - start);
    // The value keeps its inner blanks and loses those at its end, a carriage return included. In
    // "  unit  hartree " the key starts at 2 and ends before 6, and the value takes 7 characters
    // from 8.
    value = current_.substr(valueStart, current_.find_last_not_of(kBlank) + 1 - valueStart);
    return true;
  }
  return false;
}

void ParameterFile::UnknownKey(const std::string& key) const {
  RunStatus::ErrorTermination("Unknown keyword \" %s \" in parameter file [ %s ].", key.c_str(),
                              path_.c_str());
}

std::vector<double> ParameterFile::ReadNumbers(const std::string& kinds) {
  const std::string& line = lines_.Next();
  std::vector<double> values;
  if (!MatchNumbers(line, kinds, values)) FormatError(line);
  return values;
}

void ParameterFile::ReadColumns(std::size_t count, const std::string& kinds,
                                std::vector<std::vector<double>>& out) {
  // One column per kind exists even when count is 0, so callers can take columns[0] for a single
  // atom, which has no pairs.
  out.assign(kinds.size(), std::vector<double>());
  // Reserve no more than the file can hold: a large N on line 1 of a short
  // file must end with the format message, not exhaust memory first.
  const std::size_t available = std::min(count, lines_.Lines().size());
  for (auto& column : out) column.reserve(available);
  for (std::size_t line = 0; line < count; ++line) {
    const std::vector<double> values = ReadNumbers(kinds);
    for (std::size_t k = 0; k < values.size(); ++k) out[k].push_back(values[k]);
  }
}

void ParameterFile::FormatError(const std::string& line) const {
  RunStatus::ErrorTermination("Incorrect parameter file [ %s ] format near: \" %s \".",
                              path_.c_str(), line.c_str());
}

}  // namespace melliflux
