#include "ResultFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "LineGrammar.h"
#include "TextFile.h"
#include "ToolExit.h"

namespace melliflux {

namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void FormatError(const std::string& path, const std::string& line) {
  ToolExit("Error: Incorrect XYZ file [ %s ] format near: \" %s \".\n", path.c_str(),
           QuotedExcerpt(line).c_str());
}

// "nan" or "-nan", as printf writes a NaN energy.
bool IsNaNText(const std::string& word) { return word == "nan" || word == "-nan"; }

// The second line: "Energy = E au", "Energy: E", a failed calculation's
// "Energy = nan au", or anything else (no energy). A line that starts with
// "Energy" but holds no readable energy (1e400, inf) is a broken file.
void ReadEnergyLine(const std::string& path, const std::string& line, Structure& s) {
  std::string rest = TrimBlanks(line);
  if (rest.compare(0, 6, "Energy") != 0) return;
  rest = TrimBlanks(rest.substr(6));
  if (!rest.empty() && (rest[0] == '=' || rest[0] == ':')) rest = TrimBlanks(rest.substr(1));
  if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "au") == 0 &&
      (rest.size() == 2 || IsBlank(rest[rest.size() - 3]))) {
    rest = TrimBlanks(rest.substr(0, rest.size() - 2));
  }
  double energy = 0.0;
  if (IsNaNText(rest)) {
    s.hasEnergy = true;
    s.energy = std::numeric_limits<double>::quiet_NaN();
  } else if (MatchReal(rest, energy)) {
    s.hasEnergy = true;
    s.energy = energy;
  } else {
    FormatError(path, line);
  }
}

// An atom line of any program of the suite: the shared atom grammar (a
// symbol of letters, possibly none, numbers that may touch), or a word
// without blanks followed by three numbers (isomerscan takes any word of
// its formula as a symbol).
bool ReadAtomLine(const std::string& line, std::string& symbol, double xyz[3]) {
  if (MatchAtomLine(line, symbol, xyz[0], xyz[1], xyz[2])) return true;
  std::size_t begin = 0;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::string word;
  std::vector<double> numbers;
  if (!MatchWord(line.substr(begin, end - begin), word) ||
      !MatchNumbers(line.substr(end), "rrr", numbers)) {
    return false;
  }
  symbol = word;
  std::copy(numbers.begin(), numbers.end(), xyz);
  return true;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The directory a result name lives in, with a trailing "/" (empty for the
// working directory).
std::string DirectoryOf(const std::string& result) {
  const std::size_t slash = result.rfind('/');
  return slash == std::string::npos ? std::string() : result.substr(0, slash + 1);
}

// Number of a saved structure's file name "N.xyz" (N decimal without
// leading zeros, at most nine digits), or -1.
int SavedIndex(const std::string& name) {
  if (name.size() < 5 || name.size() > 13) return -1;
  const std::size_t digits = name.size() - 4;
  if (name.compare(digits, 4, ".xyz") != 0) return -1;
  if (digits > 1 && name[0] == '0') return -1;
  int index = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    index = index * 10 + (name[i] - '0');
  }
  return index;
}

// The numbers of RESULT-LM/N.xyz in ascending order; no entries when the
// directory does not exist.
std::vector<int> SavedIndices(const std::string& directory) {
  std::vector<int> indices;
  std::error_code error;
  const fs::file_status status = fs::status(directory, error);
  if (status.type() == fs::file_type::not_found) return indices;
  if (error || !fs::is_directory(status)) {
    ToolExit("Error: [ %s ] is not a directory.\n", directory.c_str());
  }
  fs::directory_iterator it(directory, error), end;
  for (; !error && it != end; it.increment(error)) {
    const int index = SavedIndex(it->path().filename().string());
    if (index >= 0) indices.push_back(index);
  }
  if (error) ToolExit("Error: Cannot read directory [ %s ].\n", directory.c_str());
  std::sort(indices.begin(), indices.end());
  return indices;
}

ResultKind KindOf(const std::string& result, const ResultHints& hints) {
  ResultKind kind = ResultKind::kIsomerscan;
  if (KindOfFiles(result, kind)) return kind;
  if (hints.program == "atomopt") return ResultKind::kAtomopt;
  if (hints.program == "rigidopt") return ResultKind::kRigidopt;
  return ResultKind::kIsomerscan;
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The running-best file's base as the log names it must be a plain file
// name: the log is outside input and may not send the reader elsewhere.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string QuotedExcerpt(const std::string& line) {
  const std::size_t kLongest = 200;
  std::string out = line.substr(0, kLongest);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) c = '?';
  }
  if (line.size() > kLongest) out += "...";
  return out;
}

Structure ReadStructureFile(const std::string& path, const std::string& label, int index) {
  Structure s;
  s.label = label;
  s.file = path;
  s.index = index;
  TextFile file;
  if (!file.Open(path)) ToolExit("Error: Cannot open structure file [ %s ].\n", path.c_str());
  bool empty = true;
  for (const std::string& line : file.Lines()) {
    if (!TrimBlanks(line).empty()) empty = false;
  }
  if (empty) ToolExit("Error: Empty XYZ file [ %s ].\n", path.c_str());

  const std::string countLine = file.Next();
  int count = 0;
  if (!MatchInteger(countLine, count) || count < 1) FormatError(path, countLine);
  ReadEnergyLine(path, file.Next(), s);
  // No reservation from the count: a file that claims two billion atoms
  // fails at its first missing line, not at an allocation.
  for (int i = 0; i < count; ++i) {
    if (file.AtEnd()) {
      ToolExit("Error: XYZ file [ %s ] ends after %d of its %d atoms.\n", path.c_str(), i, count);
    }
    const std::string& line = file.Next();
    std::string symbol;
    double xyz[3] = {0.0, 0.0, 0.0};
    if (!ReadAtomLine(line, symbol, xyz)) FormatError(path, line);
    s.symbols.push_back(symbol);
    s.coordinates.insert(s.coordinates.end(), xyz, xyz + 3);
  }
  return s;
}

bool KindOfFiles(const std::string& result, ResultKind& kind) {
  if (IsFile(result + ".xyz")) {
    kind = ResultKind::kAtomopt;
    return true;
  }
  if (IsFile(result + "-OPT.xyz") || IsFile(result + "-LM/0.cluster")) {
    kind = ResultKind::kRigidopt;
    return true;
  }
  return false;
}

std::string ResultNameOfArgument(const std::string& argument, const std::string& logProgram) {
  const std::string xyz = ".xyz", opt = "-OPT";
  // A name that would be empty ("dir/.xyz") is taken as given.
  if (!EndsWith(argument, xyz) || PathBaseName(argument).size() == xyz.size()) return argument;
  const std::string name = argument.substr(0, argument.size() - xyz.size());
  if (EndsWith(name, opt) && PathBaseName(name).size() > opt.size() &&
      (IsFile(name + ".cluster") || logProgram == "rigidopt")) {
    return name.substr(0, name.size() - opt.size());
  }
  return name;
}

std::string PathBaseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "/" stays itself
  const std::string trimmed = path.substr(0, end);
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
}

const char* ResultKindName(ResultKind kind) {
  switch (kind) {
    case ResultKind::kAtomopt:
      return "atomopt";
    case ResultKind::kRigidopt:
      return "rigidopt";
    case ResultKind::kIsomerscan:
      break;
  }
  return "isomerscan";
}

ResultFiles ReadResultFiles(const std::string& result, const ResultHints& hints) {
  ResultFiles files;
  const std::string lm = result + "-LM";
  files.kind = KindOf(result, hints);

  std::string global;
  if (files.kind == ResultKind::kAtomopt) global = result + ".xyz";
  if (files.kind == ResultKind::kRigidopt) global = result + "-OPT.xyz";
  if (!global.empty() && IsFile(global)) {
    files.structures.push_back(ReadStructureFile(global, "Global minimum", -1));
  } else if (!global.empty() && IsPlainName(hints.temporaryBase)) {
    // A run that is still going, or was stopped, has written no result yet;
    // its best structure so far is in the running-best file beside it.
    const std::string best = DirectoryOf(result) + hints.temporaryBase + ".xyz";
    if (IsFile(best)) {
      files.runningBest = best;
      files.structures.push_back(ReadStructureFile(best, "Best so far", -1));
    }
  }

  const bool calculations = files.kind == ResultKind::kIsomerscan;
  for (int index : SavedIndices(lm)) {
    const std::string label =
        (calculations ? "Calculation " : "Local minimum ") + std::to_string(index);
    files.structures.push_back(
        ReadStructureFile(lm + "/" + std::to_string(index) + ".xyz", label, index));
  }

  if (files.structures.empty()) {
    ToolExit(
        "Error: Cannot find the result [ %s ]: no %s.xyz, no %s-OPT.xyz and no structure file "
        "in %s/.\n",
        result.c_str(), result.c_str(), result.c_str(), lm.c_str());
  }
  return files;
}

}  // namespace melliflux
