/*
 * Reads a run's standard output with regular expressions, and its result files from disk, to judge
 * whether a stopped and continued run ended like an uninterrupted one.
 * ExpectEndsAsTheUninterruptedRun joins the parts: ContinuedAt gives the index at which the
 * continued run took over, TableRows gives the rows to compare from there on, and the final energy
 * line and the Results maps settle the ending. The functions keep no state between calls except
 * their compiled patterns, which are static and built on first use.
 */
#include "ContinuedRun.h"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

namespace melliflux::test {

namespace fs = std::filesystem;

std::vector<std::string> Rows(const std::string& out) {
  // regex_match has to cover the whole line, so headings and messages that merely contain numbers
  // are not taken for rows: three values with exactly eight decimals, then three integers.
  static const std::regex row(R"( {0,4}\d+ +-?\d+\.\d{8} +-?\d+\.\d{8} +-?\d+\.\d{8} +\d+ +\d+ +\d+)");
  std::vector<std::string> rows;
  for (const std::string& line : Lines(out)) {
    if (std::regex_match(line, row)) rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> TableRows(const std::string& out) {
  std::vector<std::string> rows = Rows(out);
  static const std::regex scanRow(R"( {0,4}(\d+) +(nan|-?\d+\.\d{8}) +\d+   (.*))");
  for (const std::string& line : Lines(out)) {
    std::smatch m;
    // Rebuilding the row from its captures drops the run time, which differs between runs, and the
    // column padding: "   3   -1.50000000   12   ok" becomes "3 -1.50000000 ok". An optimizer row
    // cannot match here as well, since its third column has a decimal point.
    if (std::regex_match(line, m, scanRow)) rows.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
  }
  return rows;
}

int ContinuedFrom(const std::string& out) {
  std::smatch m;
  static const std::regex line(R"(Continued from: +generation (\d+) of \[ .*\.checkpoint \]\n)");
  return std::regex_search(out, m, line) ? std::stoi(m[1]) : -1;
}

int ContinuedAt(const std::string& out) {
  std::smatch m;
  static const std::regex scan(R"(Continued from \[ .*\.checkpoint \]: (\d+) calculations taken back)");
  // The scan's wording is tried first; without it the optimizer's line decides, and that supplies
  // the -1 when neither is there.
  if (std::regex_search(out, m, scan)) return std::stoi(m[1]);
  return ContinuedFrom(out);
}

std::string FinalEnergyLine(const std::string& out) {
  std::smatch m;
  static const std::regex line(R"( \* Final Global Minimal Energy: +\S+\n)");
  return std::regex_search(out, m, line) ? m[0].str() : "";
}

std::map<std::string, std::string> Results(const TempDir& dir,
                                           const std::vector<std::string>& prefixes) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
    const std::string name = fs::relative(e.path(), dir.Path()).string();
    for (const std::string& p : prefixes) {
      // rfind with position 0 tests for a prefix. Names are relative to dir, so maps from two
      // different directories can compare equal.
      if (e.is_regular_file() && name.rfind(p, 0) == 0) files[name] = ReadFile(e.path());
    }
  }
  return files;
}

void ExpectEndsAsTheUninterruptedRun(const RunResult& uninterrupted, const TempDir& whole,
                                     const RunResult& continued, const TempDir& parts,
                                     std::size_t stoppedAfter,
                                     const std::vector<std::string>& results) {
  const std::vector<std::string> all = TableRows(uninterrupted.out);
  const int at = ContinuedAt(continued.out);
  // The checkpoint holds a completed generation: the last row printed, or
  // the one before when the signal came while that row's state was handed over.
  EXPECT_GE(at, static_cast<int>(stoppedAfter) - 1) << continued.out;
  EXPECT_LE(at, static_cast<int>(all.size())) << continued.out;
  // The EXPECTs above do not stop the function, so this guard keeps begin() + at inside the
  // vector. With at = 4, the continued run has to print the uninterrupted run's fifth row first.
  if (at >= 0 && at <= static_cast<int>(all.size())) {
    EXPECT_EQ(TableRows(continued.out), std::vector<std::string>(all.begin() + at, all.end()));
  }
  EXPECT_EQ(FinalEnergyLine(continued.out), FinalEnergyLine(uninterrupted.out));
  EXPECT_TRUE(Results(parts, results) == Results(whole, results));
  // Two empty maps would pass the comparison above.
  EXPECT_FALSE(Results(whole, results).empty());
}

}  // namespace melliflux::test
