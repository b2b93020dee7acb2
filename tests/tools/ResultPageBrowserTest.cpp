// resultpage's pages in a real browser: short runs of the examples (LJ13 with
// atomopt, TIP4P water with rigidopt, C2H6O isomers with isomerscan and xtb),
// then resultpage, then Debian's chromium, headless and offline, through
// resultpage_browser.js (playwright-core). Each test checks what the page
// reports it drew against the files and the log, that the screenshot of the
// 3D view is not blank, that the console shows no error, that no dialog
// opened and that the page asked for nothing outside itself. Where chromium,
// node or the npm packages are missing the tests say so and are skipped.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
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
  // One point per generation of the log, in the report and in the drawing.
  EXPECT_EQ(seen.get("report.generations", 0), 6);
  EXPECT_EQ(seen.get("report.plotPoints", 0), 6);
  for (const auto& line : seen.get_child("texts.polylinePoints")) {
    std::vector<std::string> pair;
    for (const auto& v : line.second) pair.push_back(v.second.get_value<std::string>());
    EXPECT_EQ(pair.at(1), "6") << pair.at(0);
  }
  EXPECT_EQ(seen.get("texts.resultName", ""), "lj13");
  EXPECT_EQ(seen.get("texts.notes", "x"), "");
  EXPECT_EQ(seen.get("texts.runEnd", "").rfind("Normal termination at ", 0), 0u);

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
            (std::vector<std::string>{"Calculation", "Energy", "\u0394E", "Time (s)", "State"}));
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
    ASSERT_EQ(table[i].size(), 5u);
    EXPECT_EQ(table[i][0], "Calculation " + std::string(rows[i][1]));
    if (rows[i][4] == "Succeed") {
      EXPECT_EQ(table[i][1], std::string(rows[i][2]));
    }
    EXPECT_EQ(table[i][3], std::string(rows[i][3]));
    EXPECT_EQ(table[i][4], std::string(rows[i][4]));
  }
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
