// resultpage's pages in a real browser: short runs of the examples (LJ13 with
// atomopt, TIP4P water with rigidopt, C2H6O isomers with isomerscan and xtb)
// and a log of 200,000 generations made around a real run's report, then
// resultpage, then Debian's chromium, headless and offline, through
// resultpage_browser.js (playwright-core). Each test checks what the page
// reports it drew against the files and the log, that the screenshot of the
// 3D view is not blank, that the console shows no error, that no dialog
// opened and that the page asked for nothing outside itself. Where chromium,
// node or the npm packages are missing the tests say so and are skipped.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;
using test::CopyExample;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

std::string Chromium() {
  const char* chosen = std::getenv("MELLIFLUX_CHROMIUM");
  return chosen != nullptr && *chosen != '\0' ? chosen : "/usr/bin/chromium";
}

// Why the browser cannot be run here, or "" when it can.
std::string MissingForBrowser() {
  if (::access(Chromium().c_str(), X_OK) != 0) {
    return "chromium is not installed (" + Chromium() +
           "; scripts/install-deps.sh installs Debian's chromium)";
  }
  const std::string node = MELLIFLUX_NODE;
  if (node.empty() || ::access(node.c_str(), X_OK) != 0) return "node is not installed";
  if (!fs::exists(std::string(MELLIFLUX_PAGE_MODULES) + "/playwright-core/package.json")) {
    return "playwright-core is not installed in tools/resultpage/node_modules "
           "(scripts/install-deps.sh installs it)";
  }
  return "";
}

#define SKIP_WITHOUT_BROWSER()                                      \
  do {                                                              \
    const std::string missing = MissingForBrowser();                \
    if (!missing.empty()) GTEST_SKIP() << "no browser test: " << missing; \
  } while (0)

// What the browser saw of the page.
pt::ptree OpenInBrowser(const TempDir& dir, const std::string& page) {
  test::RunOptions options = test::InDir(dir.Path());
  options.timeoutSeconds = 180;
  options.env["MELLIFLUX_CHROMIUM"] = Chromium();
  const RunResult r = RunProgram(MELLIFLUX_NODE,
                                 {MELLIFLUX_PAGE_CHECK, MELLIFLUX_PAGE_MODULES, dir.File(page)},
                                 options);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  pt::ptree tree;
  std::istringstream in(r.out);
  try {
    pt::read_json(in, tree);
  } catch (const pt::json_parser_error& e) {
    ADD_FAILURE() << "no report from the browser: " << e.what() << "\n" << r.out << r.err;
  }
  return tree;
}

std::vector<std::string> Strings(const pt::ptree& tree, const std::string& path) {
  std::vector<std::string> out;
  const auto child = tree.get_child_optional(path);
  if (child) {
    for (const auto& item : *child) out.push_back(item.second.get_value<std::string>());
  }
  return out;
}

std::vector<double> Numbers(const pt::ptree& tree, const std::string& path) {
  std::vector<double> out;
  for (const std::string& text : Strings(tree, path)) out.push_back(std::stod(text));
  return out;
}

std::vector<int> Integers(const pt::ptree& tree, const std::string& path) {
  std::vector<int> out;
  for (const std::string& text : Strings(tree, path)) out.push_back(std::stoi(text));
  return out;
}

// The browser's verdicts every page must pass: it drew without an error,
// opened no dialog, asked for nothing outside the file, and the 3D view
// holds a picture.
void ExpectCleanPage(const pt::ptree& seen) {
  EXPECT_EQ(Strings(seen, "consoleErrors"), std::vector<std::string>{});
  EXPECT_EQ(Strings(seen, "pageErrors"), std::vector<std::string>{});
  EXPECT_EQ(Strings(seen, "dialogs"), std::vector<std::string>{});
  EXPECT_EQ(Strings(seen, "requests"), std::vector<std::string>{});
  EXPECT_TRUE(seen.get("report.ready", false));
  EXPECT_EQ(Strings(seen, "report.errors"), std::vector<std::string>{});
  EXPECT_TRUE(seen.get("report.viewer", false)) << "no WebGL viewer";
  const int width = seen.get("viewerPixels.width", 0);
  const int height = seen.get("viewerPixels.height", 0);
  const int coloured = seen.get("viewerPixels.coloured", 0);
  EXPECT_GT(width * height, 100000);
  // Atoms shaded in several tones cover a good part of the view.
  EXPECT_GT(coloured, width * height / 50) << "the 3D view is blank";
  EXPECT_GE(seen.get("viewerPixels.colours", 0), 8);
  EXPECT_EQ(seen.get("texts.scripts", 0), 3);

  // A click on the energy column's head sorts the list in ascending order
  // (failed calculations last); a click on a row shows that structure.
  std::vector<std::pair<int, std::string>> sorted;
  const auto rows = seen.get_child_optional("sorted");
  ASSERT_TRUE(rows) << "no sorted list";
  for (const auto& row : *rows) {
    std::vector<std::string> cells;
    for (const auto& v : row.second) cells.push_back(v.second.get_value<std::string>());
    sorted.emplace_back(std::stoi(cells.at(0)), cells.at(1));
  }
  ASSERT_EQ(static_cast<int>(sorted.size()), seen.get("report.structures", -1));
  bool failedSeen = false;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const bool failed = sorted[i].second == "failed" || sorted[i].second == "not given";
    EXPECT_TRUE(failed || !failedSeen) << "a failed calculation before an energy";
    failedSeen = failedSeen || failed;
    if (i > 0 && !failed && sorted[i - 1].second != "failed") {
      EXPECT_LE(std::stod(sorted[i - 1].second), std::stod(sorted[i].second));
    }
  }
  EXPECT_EQ(seen.get("afterClick.shown", -2), sorted.back().first);
}

// The optimizers' progress rows in a log.
int ProgressRows(const std::string& log) {
  const std::regex row(R"(\s*\d+(\s+(-?\d+\.\d+|-?nan)){3}(\s+\d+){3}\s*)");
  int n = 0;
  for (const std::string& line : test::Lines(log)) n += std::regex_match(line, row) ? 1 : 0;
  return n;
}

int SavedStructures(const TempDir& dir, const std::string& lm) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir.File(lm))) {
    n += e.path().extension() == ".xyz" ? 1 : 0;
  }
  return n;
}

// Runs binary on input in dir, saving its standard output as log.
void RunExample(const TempDir& dir, const char* binary, const std::string& input,
                const std::string& log) {
  test::RunOptions options = test::InDir(dir.Path());
  options.timeoutSeconds = 300;
  const RunResult r = RunProgram(binary, {input}, options);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  dir.Write(log, r.out);
}

// The atoms of an XYZ file: symbol and coordinates per line after the two
// header lines.
struct XyzAtom {
  std::string symbol;
  double x[3];
};
std::vector<XyzAtom> AtomsOf(const std::string& text) {
  std::vector<XyzAtom> atoms;
  const std::vector<std::string> lines = test::Lines(text);
  for (std::size_t k = 2; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    XyzAtom a;
    if (in >> a.symbol >> a.x[0] >> a.x[1] >> a.x[2]) atoms.push_back(a);
  }
  return atoms;
}

// The energy on an XYZ file's comment line ("Energy = E au").
double EnergyOf(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex("Energy = +(\\S+)")) ? std::stod(m[1]) : NAN;
}

// The workbench of the page: labels, the downloaded structure against its
// file, the angle of three clicked atoms against the geometry, the energy
// window against the energies of the files.
void ExpectWorkbench(const TempDir& dir, const pt::ptree& seen, const std::vector<std::string>& files) {
  EXPECT_EQ(seen.get("workbench.labelsOn", -1), seen.get("report.atomsDrawn", -2));
  EXPECT_EQ(seen.get("workbench.labelsOff", -1), 0);
  const std::string file = seen.get("workbench.shownFile", "");
  ASSERT_FALSE(file.empty());
  const std::vector<XyzAtom> original = AtomsOf(test::ReadFile(dir.File(file)));
  const std::vector<XyzAtom> downloaded = AtomsOf(seen.get("workbench.downloadText", ""));
  ASSERT_EQ(downloaded.size(), original.size());
  ASSERT_GE(original.size(), 3u);
  for (std::size_t k = 0; k < original.size(); ++k) {
    EXPECT_EQ(downloaded[k].symbol, original[k].symbol) << k;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(downloaded[k].x[c], original[k].x[c], 1e-7) << k;
  }
  EXPECT_EQ(test::Lines(seen.get("workbench.downloadText", "")).front(), std::to_string(original.size()));
  EXPECT_EQ(seen.get("workbench.downloadName", "").substr(seen.get("workbench.downloadName", "").size() - 4), ".xyz");
  // The angle at atom 2 between atoms 1 and 3.
  double u[3], v[3], uv = 0, uu = 0, vv = 0;
  for (int c = 0; c < 3; ++c) {
    u[c] = original[0].x[c] - original[1].x[c];
    v[c] = original[2].x[c] - original[1].x[c];
    uv += u[c] * v[c];
    uu += u[c] * u[c];
    vv += v[c] * v[c];
  }
  const double angle = std::acos(uv / std::sqrt(uu * vv)) * 180.0 / M_PI;
  EXPECT_NEAR(seen.get("workbench.angle", -1.0), angle, 1e-6);
  const std::vector<std::string> measured = Strings(seen, "workbench.measured");
  ASSERT_EQ(measured.size(), 3u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "; angle 1-2-3: %.3f\u00b0", angle);
  EXPECT_NE(measured[2].find(expected), std::string::npos) << measured[2];
  EXPECT_NE(measured[1].find("; distance to atom 1: "), std::string::npos) << measured[1];
  // The window at 0: the structures at the lowest energy only.
  std::vector<double> energies;
  for (const std::string& f : files) energies.push_back(EnergyOf(test::ReadFile(dir.File(f))));
  const double lowest = *std::min_element(energies.begin(), energies.end());
  const long atLowest = std::count_if(energies.begin(), energies.end(),
                                      [lowest](double e) { return e - lowest <= 1e-5; });
  EXPECT_EQ(seen.get("workbench.windowZero", -1), atLowest);
  EXPECT_EQ(seen.get("workbench.visibleZero", -1), atLowest);
  EXPECT_LT(atLowest, static_cast<long>(files.size()));
  EXPECT_EQ(seen.get("workbench.windowAll", -1), static_cast<int>(files.size()));
}

// A run continued twice: its three logs, oldest first, make one plot of
// every generation, each row from the log that ran it.
TEST(ResultPageBrowser, ARunAndItsContinuationsMakeOnePlot) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{5, "10"}, {6, "4"}});
  ASSERT_NO_FATAL_FAILURE(RunExample(dir, MELLIFLUX_ATOMOPT_BIN, "lj13.inp", "part1.log"));
  // Line 6, the maximal generation, raised from 4 to 7, then to 9.
  for (const char* part : {"7", "9"}) {
    std::vector<std::string> lines = test::Lines(test::ReadFile(dir.File("lj13.inp")));
    lines.at(5) = part;
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    dir.Write("lj13.inp", input);
    test::RunOptions o = test::InDir(dir.Path());
    const RunResult c = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, o);
    ASSERT_EQ(c.exitStatus, 0) << c.out;
    dir.Write(std::string("part") + (part[0] == '7' ? "2" : "3") + ".log", c.out);
  }
  ASSERT_EQ(ProgressRows(test::ReadFile(dir.File("part2.log"))), 3);
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN,
                                 {"lj13", "part1.log", "part2.log", "part3.log"},
                                 test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.out, "Written [ lj13.html ]: " + std::to_string(1 + SavedStructures(dir, "lj13-LM")) +
                       " structures, 9 generations.\n");
  const pt::ptree seen = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("report.generations", 0), 9);
  EXPECT_EQ(seen.get("report.plotPoints", 0), 9);
  EXPECT_EQ(Integers(seen, "report.plotKept.minE"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The last log alone: its own rows only.
  const RunResult last = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "part3.log"}, test::InDir(dir.Path()));
  EXPECT_NE(last.out.find(", 2 generations."), std::string::npos) << last.out;
}

TEST(ResultPageBrowser, LennardJonesExample) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{5, "10"}, {6, "6"}});
  ASSERT_NO_FATAL_FAILURE(RunExample(dir, MELLIFLUX_ATOMOPT_BIN, "lj13.inp", "lj13.log"));
  const std::string log = test::ReadFile(dir.File("lj13.log"));
  ASSERT_EQ(ProgressRows(log), 6);
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "lj13.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  const pt::ptree seen = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("report.structures", 0), 1 + SavedStructures(dir, "lj13-LM"));
  EXPECT_EQ(seen.get("report.shown", -1), 0);  // the global minimum
  EXPECT_EQ(seen.get("report.atomsInFile", 0), 13);
  EXPECT_EQ(seen.get("report.atomsDrawn", 0), 13);
  // One point per generation of the log, in the report and in the drawing:
  // a short log is drawn whole, row by row.
  EXPECT_EQ(seen.get("report.generations", 0), 6);
  EXPECT_EQ(seen.get("report.plotPoints", 0), 6);
  EXPECT_FALSE(seen.get("report.plotReduced", true));
  EXPECT_EQ(Integers(seen, "report.plotKept.minE"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (const auto& line : seen.get_child("texts.polylinePoints")) {
    std::vector<std::string> pair;
    for (const auto& v : line.second) pair.push_back(v.second.get_value<std::string>());
    EXPECT_EQ(pair.at(1), "6") << pair.at(0);
  }
  EXPECT_EQ(seen.get("texts.resultName", ""), "lj13");
  EXPECT_EQ(seen.get("texts.notes", "x"), "");
  EXPECT_EQ(seen.get("texts.runEnd", "").rfind("Normal termination at ", 0), 0u);
  std::vector<std::string> files = {"lj13.xyz"};
  for (int k = 0; k < SavedStructures(dir, "lj13-LM"); ++k) {
    files.push_back("lj13-LM/" + std::to_string(k) + ".xyz");
  }
  ExpectWorkbench(dir, seen, files);

  // The same run's log cut off in the middle of its table: a page of the
  // rows it holds, which says the closing block is missing.
  const std::size_t cut = log.find("\n    4 ");
  ASSERT_NE(cut, std::string::npos);
  dir.Write("cut.log", log.substr(0, cut + 12));
  const RunResult c = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "cut.log"}, test::InDir(dir.Path()));
  EXPECT_EQ(c.exitStatus, 1) << c.out;
  const pt::ptree cutSeen = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(cutSeen);
  EXPECT_EQ(cutSeen.get("report.plotPoints", 0), 3);
  EXPECT_NE(cutSeen.get("texts.notes", "").find("ends before the run's closing block"),
            std::string::npos);
  EXPECT_EQ(cutSeen.get("texts.runEnd", "").rfind("The log ends without the run's closing block", 0),
            0u);

  // The log of another result beside these structures: the page says so.
  std::string other = log;
  other.replace(other.find("lj13.gjf/.xyz"), 4, "au13");
  dir.Write("au13.log", other);
  const RunResult o = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "au13.log"}, test::InDir(dir.Path()));
  EXPECT_EQ(o.exitStatus, 1);
  const std::string note =
      "The log [ au13.log ] comes from an atomopt run with the result name [ au13 ], not "
      "[ lj13 ]: the page shows it beside structures that are not its own.";
  EXPECT_EQ(o.out, "Warning: " + note + "\nWritten [ lj13.html ]: " +
                       std::to_string(1 + SavedStructures(dir, "lj13-LM")) +
                       " structures, 6 generations.\n");
  const pt::ptree otherSeen = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(otherSeen);
  EXPECT_EQ(otherSeen.get("texts.notes", ""), note);

  // A file that is no run's output as the log: the panels say so.
  const RunResult n = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "lj13.inp"}, test::InDir(dir.Path()));
  EXPECT_EQ(n.exitStatus, 1);
  const pt::ptree noLog = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(noLog);
  const std::string notRun =
      "[ lj13.inp ] is not the output of an atomopt, rigidopt or isomerscan run";
  EXPECT_EQ(noLog.get("texts.notes", ""), notRun + ": the page shows the structures only.");
  EXPECT_EQ(noLog.get("texts.summary", ""), notRun + ": it shows no progress of a search.");
  EXPECT_EQ(noLog.get("texts.runEnd", ""), notRun + ".");
  EXPECT_EQ(noLog.get("texts.badge", "x"), "");
  EXPECT_EQ(noLog.get("report.generations", -1), 0);
}

// A log of generations rows in atomopt's format: the start report, parameter
// report and closing block of a real run of three generations (frame), its
// table replaced by rows made here. The best energy falls by 0.25 in each
// generation of falls, the first among them; in the others minE stays above
// it, and maxE is nan in the generations of gaps. A redeployment line
// follows every 30000 generations without a fall, as the colony prints it.
struct LongLog {
  std::string text;
  std::vector<double> minE;  // per row, as printed
};

LongLog MakeLongLog(const std::string& frame, int generations, const std::set<int>& falls,
                    const std::set<int>& gaps, unsigned seed) {
  const std::size_t titles = frame.find("    #       Diversity");
  const std::size_t tableStart = frame.find('\n', frame.find('\n', titles) + 1) + 1;
  const std::size_t tableEnd = frame.find("-----", tableStart);
  std::string head = frame.substr(0, tableStart);
  const auto replaceLine = [&head](const std::string& start, const std::string& line) {
    const std::size_t at = head.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    head.replace(at, head.find('\n', at) - at, line);
  };
  char line[160];
  std::snprintf(line, sizeof line, "Maximal generation:   %15d", generations);
  replaceLine("Maximal generation:", line);
  std::snprintf(line, sizeof line, " * Population: 4; Maximal cycles: %d", generations);
  replaceLine(" * Population:", line);

  LongLog log;
  log.text = head;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double best = -40.0;
  int lastFall = 1;
  for (int g = 1; g <= generations; ++g) {
    double minE = best + 0.001 + 3.0 * unit(random);
    if (falls.count(g) != 0) {
      if (g > 1) best -= 0.25;
      minE = best;
      lastFall = g;
    }
    const double maxE = gaps.count(g) != 0 ? std::nan("") : minE + 0.5 + 5.0 * unit(random);
    std::snprintf(line, sizeof line, "%5d %15.8f %15.8f %15.8f %7d %7d %7d\n", g,
                  2.0 * unit(random), maxE, minE, g % 5, g % 3, g % 2);
    log.text += line;
    std::snprintf(line, sizeof line, "%15.8f", minE);
    log.minE.push_back(std::stod(line));
    if ((g - lastFall) > 0 && (g - lastFall) % 30000 == 0) {
      std::snprintf(line, sizeof line, "%5s %15s %15.8f %15s %23s\n", "**", "optE = ", best, " ",
                    "... Redeploy ...");
      log.text += line;
    }
  }
  log.text += frame.substr(tableEnd);
  return log;
}

// 200,000 generations: more rows than the plot has pixel columns, far more
// than a browser takes as the arguments of one call. The page draws what its
// pixels show: in each column the first, last, lowest and highest minE, and
// every new best exactly, the best line's level to the row before each fall.
TEST(ResultPageBrowser, ALongRunIsDrawnToItsPixelsWithEveryNewBest) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{5, "4"}, {6, "3"}});
  ASSERT_NO_FATAL_FAILURE(RunExample(dir, MELLIFLUX_ATOMOPT_BIN, "lj13.inp", "frame.log"));
  const int generations = 200000;
  // Three falls a row apart share a pixel column with rows below and above them.
  const std::set<int> falls = {1, 7, 40, 41, 42, 1000, 1003, 25000, 99999, 100000, 100001,
                               150000, 170000, 199999};
  const std::set<int> gaps = {50000, 50001};
  const unsigned seed = 20261218;
  SCOPED_TRACE("seed " + std::to_string(seed));
  LongLog log;
  ASSERT_NO_FATAL_FAILURE(log = MakeLongLog(test::ReadFile(dir.File("frame.log")), generations,
                                            falls, gaps, seed));
  dir.Write("lj13.log", log.text);
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"lj13", "lj13.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find(", 200000 generations.\n"), std::string::npos) << r.out;

  const pt::ptree seen = OpenInBrowser(dir, "lj13.html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("report.generations", 0), generations);
  EXPECT_EQ(seen.get("report.plotRows", 0), generations);
  EXPECT_TRUE(seen.get("report.plotReduced", false));
  const int columns = seen.get("report.plotColumns", 0);
  ASSERT_GE(columns, 300);
  const std::vector<double> range = Numbers(seen, "report.plotRange");
  ASSERT_EQ(range, (std::vector<double>{1.0, generations}));

  // The run's summary and the Run section, drawn after the plot.
  EXPECT_NE(seen.get("texts.summary", "").find("first reached in generation 199999, 1 generation "
                                               "before the last."),
            std::string::npos)
      << seen.get("texts.summary", "");
  EXPECT_EQ(seen.get("texts.runEnd", "").rfind("Normal termination at ", 0), 0u);
  EXPECT_GE(seen.get("texts.runFacts", 0), 6);
  EXPECT_GE(seen.get("texts.sections", 0), 3);

  // The drawing: one line per series, maxE broken by its nan rows, each
  // line holding the rows the page reports.
  std::map<std::string, int> lines, points;
  for (const auto& line : seen.get_child("texts.polylinePoints")) {
    std::vector<std::string> pair;
    for (const auto& v : line.second) pair.push_back(v.second.get_value<std::string>());
    lines[pair.at(0)] += 1;
    points[pair.at(0)] += std::stoi(pair.at(1));
  }
  EXPECT_EQ(lines, (std::map<std::string, int>{{"best", 1}, {"maxE", 2}, {"minE", 1}}));
  const std::vector<int> minE = Integers(seen, "report.plotKept.minE");
  const std::vector<int> best = Integers(seen, "report.plotKept.best");
  EXPECT_EQ(points["minE"], static_cast<int>(minE.size()));
  EXPECT_EQ(points["best"], static_cast<int>(best.size()));
  EXPECT_EQ(points["maxE"], static_cast<int>(Integers(seen, "report.plotKept.maxE").size()));
  EXPECT_EQ(seen.get("report.plotPoints", 0), static_cast<int>(minE.size()));
  EXPECT_LE(minE.size(), 4u * columns + falls.size());
  EXPECT_LE(best.size(), 4u * columns + 2 * falls.size());
  ASSERT_TRUE(std::is_sorted(minE.begin(), minE.end()) &&
              std::adjacent_find(minE.begin(), minE.end()) == minE.end());

  // Per pixel column the first, last, lowest and highest minE are drawn.
  const auto columnOf = [&](int generation) {
    const double c = std::floor((generation - range[0]) / (range[1] - range[0]) * columns);
    return static_cast<int>(std::min<double>(columns - 1, std::max(0.0, c)));
  };
  const std::set<int> kept(minE.begin(), minE.end());
  for (int row = 0; row < generations;) {
    const int column = columnOf(row + 1);
    int end = row, lowest = row, highest = row;
    for (; end < generations && columnOf(end + 1) == column; ++end) {
      if (log.minE[end] < log.minE[lowest]) lowest = end;
      if (log.minE[end] > log.minE[highest]) highest = end;
    }
    for (int must : {row, end - 1, lowest, highest}) {
      ASSERT_EQ(kept.count(must), 1u) << "column " << column << ", row " << must;
    }
    row = end;
  }
  // Every new best is drawn, in minE and in the best line, and the best
  // line's level reaches the row before each fall.
  const std::set<int> bestKept(best.begin(), best.end());
  for (int g : falls) {
    EXPECT_EQ(kept.count(g - 1), 1u) << "generation " << g;
    EXPECT_EQ(bestKept.count(g - 1), 1u) << "generation " << g;
    if (g > 1) {
      EXPECT_EQ(bestKept.count(g - 2), 1u) << "generation " << g - 1;
    }
  }
}

TEST(ResultPageBrowser, Tip4pWaterHidesTheChargeSites) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  CopyExample(dir, "tip4p-water", "water6.inp", {{2, "10"}, {3, "3"}});
  ASSERT_NO_FATAL_FAILURE(RunExample(dir, MELLIFLUX_RIGIDOPT_BIN, "water6.inp", "water6.log"));
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"water6", "water6.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  const pt::ptree seen = OpenInBrowser(dir, "water6.html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("report.structures", 0), 1 + SavedStructures(dir, "water6-LM"));
  // Six molecules of four sites, of which the charge site q is not drawn.
  EXPECT_EQ(seen.get("report.atomsInFile", 0), 24);
  EXPECT_EQ(seen.get("report.atomsDrawn", 0), 18);
  EXPECT_EQ(seen.get("report.plotPoints", 0), ProgressRows(test::ReadFile(dir.File("water6.log"))));
  EXPECT_EQ(seen.get("report.plotPoints", 0), 3);
  EXPECT_NE(seen.get("texts.viewerInfo", "").find("kJ/mol"), std::string::npos);
}

TEST(ResultPageBrowser, XtbIsomerExampleListsEveryCalculation) {
  SKIP_WITHOUT_BROWSER();
  if (std::system("command -v xtb > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xtb is missing: scripts/install-deps.sh installs it";
  }
  TempDir dir;
  CopyExample(dir, "isomerscan-xtb", "c2h6o.inp", {{4, "3"}});
  ASSERT_NO_FATAL_FAILURE(RunExample(dir, MELLIFLUX_ISOMERSCAN_BIN, "c2h6o.inp", "c2h6o.log"));
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"c2h6o", "c2h6o.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  // The log's rows: number, energy, seconds, state.
  const std::regex row(R"( {4}(\d) +(\S+) +(\d+)   (.*))");
  std::vector<std::smatch> rows;
  const std::vector<std::string> lines = test::Lines(test::ReadFile(dir.File("c2h6o.log")));
  int succeeded = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      rows.push_back(m);
      succeeded += m[4] == "Succeed" ? 1 : 0;
    }
  }
  ASSERT_EQ(rows.size(), 3u);

  const pt::ptree seen = OpenInBrowser(dir, "c2h6o.html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("report.structures", 0), 3);
  EXPECT_EQ(seen.get("report.calculations", 0), 3);
  EXPECT_EQ(seen.get("report.atomsInFile", 0), 9);
  EXPECT_EQ(seen.get("report.atomsDrawn", 0), 9);
  EXPECT_EQ(seen.get("report.plotPoints", 0), succeeded);
  EXPECT_EQ(Strings(seen, "texts.head"),
            (std::vector<std::string>{"Calculation", "Energy Hartree", "\u0394E", "Time (s)", "State",
                                      "Isomer"}));
  // The table beside the view: every calculation with its energy, time and state.
  std::vector<std::vector<std::string>> table;
  for (const auto& tr : seen.get_child("texts.table")) {
    std::vector<std::string> cells;
    for (const auto& td : tr.second) cells.push_back(td.second.get_value<std::string>());
    table.push_back(cells);
  }
  ASSERT_EQ(table.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(table[i].size(), 6u);
    EXPECT_EQ(table[i][0], "Calculation " + std::string(rows[i][1]));
    if (rows[i][4] == "Succeed") {
      EXPECT_EQ(table[i][1], std::string(rows[i][2]));
    }
    EXPECT_EQ(table[i][3], std::string(rows[i][3]));
    EXPECT_EQ(table[i][4], std::string(rows[i][4]));
  }
}

// The isomer table of a scan above its calculations: the saved xtb scan of
// tests/data/isomers (ethanol, dimethyl ether and seven sets of fragments).
TEST(ResultPageBrowser, IsomerTableListsIsomersFirstAndShowsTheClickedOne) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  const std::string data = std::string(MELLIFLUX_SOURCE_DIR) + "/tests/data/isomers/";
  fs::copy(data + "c2h6o-LM", dir.File("c2h6o-LM"));
  fs::copy(data + "c2h6o.log", dir.File("c2h6o.log"));
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {"c2h6o", "c2h6o.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  const pt::ptree seen = OpenInBrowser(dir, "c2h6o.html");
  ExpectCleanPage(seen);
  std::vector<std::vector<std::string>> isomers;
  for (const auto& tr : seen.get_child("texts.isomers")) {
    std::vector<std::string> cells;
    for (const auto& td : tr.second) cells.push_back(td.second.get_value<std::string>());
    isomers.push_back(cells);
  }
  ASSERT_EQ(isomers.size(), 9u);
  EXPECT_EQ(isomers[0], (std::vector<std::string>{"1", "C2H6O", "-11.39186647", "0.00", "1", "17"}));
  EXPECT_EQ(isomers[1], (std::vector<std::string>{"2", "C2H6O", "-11.38852089", "8.78", "1", "5"}));
  EXPECT_EQ(isomers[2], (std::vector<std::string>{"fragments", "CH4 + CH2O", "-11.35210265",
                                                  "104.40", "3", "0, 9, 8"}));
  EXPECT_EQ(isomers[5], (std::vector<std::string>{"fragments", "C2H2O + 2 H2", "-11.28521845",
                                                  "280.00", "6", "12, 13, 11, 6, 16, 19"}));
  EXPECT_EQ(Strings(seen, "report.isomerRows"),
            (std::vector<std::string>{"1 C2H6O found 1 conformers 1: 17",
                                      "2 C2H6O found 1 conformers 1: 5"}));
  EXPECT_EQ(seen.get("afterIsomerClick.shown", -1), 5);
  EXPECT_NE(seen.get("afterIsomerClick.title", "").find("Calculation 5"), std::string::npos)
      << seen.get("afterIsomerClick.title", "");
  // The calculation table names each calculation's isomer or its fragments.
  std::vector<std::string> isomerColumn;
  for (const auto& tr : seen.get_child("texts.table")) {
    std::vector<std::string> cells;
    for (const auto& td : tr.second) cells.push_back(td.second.get_value<std::string>());
    ASSERT_EQ(cells.size(), 6u);
    isomerColumn.push_back(cells[5]);
  }
  ASSERT_EQ(isomerColumn.size(), 20u);
  EXPECT_EQ(isomerColumn[17], "1");
  EXPECT_EQ(isomerColumn[5], "2");
  EXPECT_EQ(isomerColumn[0], "fragments CH4 + CH2O");
  EXPECT_EQ(isomerColumn[7], "fragments C2H + H2O + H2 + H");
}

// Markup and quotes in the result name, the atom symbols and the log are
// shown as written and never run.
TEST(ResultPageBrowser, MarkupInTheDataIsShownAndNeverRun) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  const std::string name = "q\"'<script>alert('name')</script>";
  fs::create_directories(dir.File("q\"'<script>alert('name')<"));
  fs::create_directories(dir.File(name + "-LM"));
  const std::string symbol = "<script>alert(\"atom\")</script>";
  dir.Write(name + "-LM/0.xyz", "3\nEnergy =     -1.00000000 au\n" + symbol +
                                    " 0 0 0\nO\"' 1.2 0 0\n<img/src=x/onerror=alert(3)> 0 1.2 0\n");
  dir.Write("x.log",
            "Program starts at x.\nCommand line: \" isomerscan </script><script>alert(1)</script> \"\n"
            "\n===== (@ o @) =====\nError occurs: Cannot open input file [ <img src=x "
            "onerror=alert(2)> ].\nError termination at x.\n");
  const RunResult r = RunProgram(MELLIFLUX_RESULTPAGE_BIN, {name, "x.log"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;

  const pt::ptree seen = OpenInBrowser(dir, name + ".html");
  ExpectCleanPage(seen);
  EXPECT_EQ(seen.get("texts.resultName", ""), name);
  EXPECT_EQ(seen.get("texts.title", ""), name + " \u2014 Melliflux result");
  EXPECT_EQ(seen.get("report.atomsInFile", 0), 3);
  EXPECT_EQ(seen.get("report.atomsDrawn", 0), 3);
  EXPECT_EQ(seen.get("texts.viewerInfo", "").rfind(symbol + " O\"' <img/src=x/onerror=alert(3)>", 0),
            0u)
      << seen.get("texts.viewerInfo", "");
  EXPECT_NE(seen.get("texts.runEnd", "").find("[ <img src=x onerror=alert(2)> ]"),
            std::string::npos);
}

}  // namespace
}  // namespace melliflux
