// resultpage's reader of the optimizers' standard output, and the escaping
// that keeps whatever it read inert in the page.

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "ResultPage.h"
#include "RunLog.h"

namespace melliflux {
namespace {

// The parts of an atomopt log as the program prints them (from a real LJ13
// run; the banner is shortened to its version line, which is all the reader
// looks at).
const std::string kStart =
    "Melliflux 1.3\n"
    "Specific flag:  official version\n"
    "\n"
    "Program starts at Wed Dec 16 03:17:36 2026.\n"
    "Command line: \" /opt/melliflux/bin/atomopt lj13.inp \"\n"
    "Process ID:   7002\n"
    "Run by:       root@vm\n"
    "Available CPU cores:    2\n"
    "Read \"OMP_NUM_THREADS\": Unset\n"
    "\n"
    "Random number testing (integers): 1278855906...414945757\n"
    "Random number testing (fractals): 0.17803380...0.73027833\n"
    "\n"
    " -- Input/Output Parameters --\n"
    "Input file name:              lj13.inp\n"
    "Force field type:             LennardJones\n"
    "Result will be stored in:     lj13.gjf/.xyz\n"
    "Temporary file name:          mellifluxrootvm7002-OPT.gjf/.xyz\n"
    "\n"
    " -- ABC Control Parameters --\n"
    "Population size:                   20\n"
    "Maximal generation:                 3\n"
    "\n"
    "Artificial Bee Colony optimization starts!\n"
    "----------------------------------------------------------------------------------\n"
    " * Population: 20; Maximal cycles: 3\n"
    "----------------------------------------------------------------------------------\n"
    "    #       Diversity            maxE            minE    byEM    byOL    bySC\n"
    "----------------------------------------------------------------------------------\n";
// The three counts at the end of a row differ between the rows, 14 0 0, then 9 1 0, then 3 0 2, so
// the tests can tell a wrong column from a right one. The tests that cut the log search for the
// number at the start of a row, so the leading spaces matter as well.
const std::string kRows =
    "    1      1.80944110    -39.62431441    -43.32680142      14       0       0\n"
    "    2      1.73180872    -39.67489782    -44.32680142       9       1       0\n"
    "    3      1.64904021    -39.67489782    -44.32680142       3       0       2\n";
// The report has a small table of its own with an index and an energy. Its line "0 -44.32680142"
// belongs to the section and must not be taken for a generation.
const std::string kEnd =
    "----------------------------------------------------------------------------------\n"
    "Artificial Bee Colony optimization finished!\n"
    "\n"
    " -- Results Report --\n"
    " * 1 LMs will be saved in [ lj13-LM ].\n"
    "      #          Energy\n"
    "      0    -44.32680142\n"
    "\n"
    "===== (^ _ ^) =====\n"
    "Normal termination at Wed Dec 16 03:17:37 2026.\n"
    "Total run time: 1 seconds = 0 days 0 hours 0 minutes 1 seconds.\n";

TEST(RunLog, ReadsACompleteAtomoptLog) {
  // The three parts joined make a whole run. Other tests leave out or change one part at a time,
  // so what is checked here is the base they build on.
  const RunLog log = ReadRunLog(kStart + kRows + kEnd);
  EXPECT_TRUE(log.isRunOutput);
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(log.program, "atomopt");
  EXPECT_EQ(log.version, "Melliflux 1.3");
  // The quotes and the spaces just inside them belong to the log's layout and are dropped.
  EXPECT_EQ(log.commandLine, "/opt/melliflux/bin/atomopt lj13.inp");
  // Both endings are taken off, so that a caller can add .xyz to get the name of the file.
  EXPECT_EQ(log.temporaryBase, "mellifluxrootvm7002-OPT");
  // The report runs from "Program starts at" to the line about OMP_NUM_THREADS and ends at the
  // blank line: 6 pairs. The lines on random number testing come after it and are not part of it.
  ASSERT_EQ(log.startReport.size(), 6u);
  EXPECT_EQ(log.startReport[0].first, "Program starts at");
  // The full stop that ends the line in the log is not part of the value.
  EXPECT_EQ(log.startReport[0].second, "Wed Dec 16 03:17:36 2026");
  EXPECT_EQ(log.startReport[5].first, "Read \"OMP_NUM_THREADS\"");
  EXPECT_EQ(log.startReport[5].second, "Unset");
  ASSERT_EQ(log.sections.size(), 3u);
  EXPECT_EQ(log.sections[0].title, "Input/Output Parameters");
  EXPECT_EQ(log.sections[0].lines.size(), 4u);
  EXPECT_EQ(log.sections[1].title, "ABC Control Parameters");
  EXPECT_EQ(log.sections[2].title, "Results Report");
  // Lines of a section are kept with their leading spaces, so that tables stay aligned when shown.
  EXPECT_EQ(log.sections[2].lines.back(), "      0    -44.32680142");

  // The size has to be asserted before the rows are indexed; a shorter vector would otherwise be
  // read past its end.
  ASSERT_EQ(log.rows.size(), 3u);
  EXPECT_EQ(log.rows[0].generation, 1);
  EXPECT_DOUBLE_EQ(log.rows[0].diversity, 1.80944110);
  EXPECT_DOUBLE_EQ(log.rows[0].maxE, -39.62431441);
  EXPECT_DOUBLE_EQ(log.rows[0].minE, -43.32680142);
  EXPECT_EQ(log.rows[0].byEM, 14);
  EXPECT_EQ(log.rows[1].byOL, 1);
  EXPECT_EQ(log.rows[2].bySC, 2);
  EXPECT_EQ(log.end.kind, RunEnd::Kind::kNormal);
  EXPECT_EQ(log.end.time, "Wed Dec 16 03:17:37 2026");
  // The run time is kept as the whole line with its full stop, unlike the time of the end above,
  // which is cut out of its sentence.
  EXPECT_EQ(log.end.runTime, "Total run time: 1 seconds = 0 days 0 hours 0 minutes 1 seconds.");
}

// Cut anywhere, the log gives what it holds and no closing block.
TEST(RunLog, ACutOffLogGivesWhatItHolds) {
  struct Case {
    std::string text;
    std::size_t rows;
  };
  // The cuts go forward through the log: inside the start report, before the first row, after row
  // 1, inside row 3, and inside the closing block. Row 3 is cut after 12 characters, "    3
  // 1", and an incomplete row is dropped, so 2 remain. In the last case the line with the face is
  // there but the line "Normal termination" is not, and that still counts as no end.
  const Case cases[] = {
      {kStart.substr(0, kStart.find("Process ID")), 0},
      {kStart, 0},
      {kStart + kRows.substr(0, kRows.find("    2")), 1},
      {kStart + kRows.substr(0, kRows.find("    3") + 12), 2},  // in the middle of row 3
      {kStart + kRows + kEnd.substr(0, kEnd.find("Normal")), 3},
  };
  for (const Case& c : cases) {
    // Just the last 80 characters are shown on a failure, because the texts share their beginning
    // and differ in where they stop.
    SCOPED_TRACE(c.text.substr(c.text.size() > 80 ? c.text.size() - 80 : 0));
    const RunLog log = ReadRunLog(c.text);
    EXPECT_TRUE(log.isRunOutput);
    EXPECT_EQ(log.rows.size(), c.rows);
    EXPECT_EQ(log.end.kind, RunEnd::Kind::kNone);
    // Even the shortest cut still holds the command line, so the program is known in all the
    // cases.
    EXPECT_EQ(log.program, "atomopt");
  }
}

TEST(RunLog, TheErrorBlockGivesTheWholeMessage) {
  struct Case {
    std::string block;
    std::string message;
  };
  // The message starts after "Error occurs: " and goes on to the line "Error termination". In the
  // second case it keeps its inner line breaks and spaces, and the break before the termination
  // line is left out.
  const Case cases[] = {
      {"\n===== (@ o @) =====\n"
       "Error occurs: Recieve signal: SIGTERM: Software termination from kill (Value: 15).\n"
       "Error termination at Wed Dec 16 03:20:00 2026.\n"
       "Total run time: 144 seconds = 0 days 0 hours 2 minutes 24 seconds.\n",
       "Recieve signal: SIGTERM: Software termination from kill (Value: 15)."},
      // isomerscan's messages run over several lines.
      {"\n===== (@ o @) =====\n"
       "Error occurs: Error input in [ c.inp ] near \n    C two \nA positive integer is required.\n"
       "Error termination at Wed Dec 16 03:20:00 2026.\n"
       "Total run time: 0 seconds = 0 days 0 hours 0 minutes 0 seconds.\n",
       "Error input in [ c.inp ] near \n    C two \nA positive integer is required."},
  };
  for (const Case& c : cases) {
    const RunLog log = ReadRunLog(kStart + kRows + c.block);
    EXPECT_EQ(log.end.kind, RunEnd::Kind::kError);
    EXPECT_EQ(log.end.message, c.message);
    EXPECT_EQ(log.end.time, "Wed Dec 16 03:20:00 2026");
    // An error at the end takes nothing away from the rows read before it.
    EXPECT_EQ(log.rows.size(), 3u);
  }
}

// Lines the reader does not know (a newer version's, say a continued run's
// note and seed line) are passed over; rows keep their own numbers, and a
// row with a number printf wrote as nan stays a row.
TEST(RunLog, UnknownLinesArePassedOverAndRowsKeepTheirNumbers) {
  std::string start = kStart;
  // The line goes in just before "Process ID", inside the start report, so it must turn up there
  // as one more pair although the reader has no special knowledge of it.
  start.insert(start.find("Process ID"), "Random seed:  1234567\n");
  // The rows begin at 51, as in a run that was continued, and strange lines stand between them.
  // Neither may shift the numbers, so the generation has to be read from the row and not counted.
  const std::string text = start +
                           "Continuing the search after generation 50 of [ lj13.chk ].\n"
                           "   51      1.80944110    -39.62431441    -43.32680142      14       0       0\n"
                           "some line an external command printed\n"
                           "   52             nan             nan    -44.32680142       9       1       0\n"
                           "   **         optE =    -44.32680142                     ... Redeploy ...\n"
                           " ! ! ! WARNING: something to know\n"
                           "   53      1.64904021    -39.67489782    -44.32680142       3       0       2\n" +
                           kEnd;
  const RunLog log = ReadRunLog(text);
  ASSERT_EQ(log.rows.size(), 3u);
  EXPECT_EQ(log.rows[0].generation, 51);
  EXPECT_EQ(log.rows[2].generation, 53);
  // A number written as nan is kept as NaN, and the minimum energy beside it is still read. NaN
  // equals nothing, itself included, so std::isnan has to be used for the check.
  EXPECT_TRUE(std::isnan(log.rows[1].diversity));
  EXPECT_TRUE(std::isnan(log.rows[1].maxE));
  EXPECT_DOUBLE_EQ(log.rows[1].minE, -44.32680142);
  // The redeployment line has ** in place of a number, so it gets the generation of the row before
  // it, here 52.
  EXPECT_EQ(log.redeployments, std::vector<int>{52});
  // Just the text after the marker is kept, without the exclamation marks and the word WARNING.
  EXPECT_EQ(log.warnings, std::vector<std::string>{"something to know"});
  bool seed = false;
  // The report is searched for the pair and not indexed, since the line's place among the others
  // is not what matters here.
  for (const auto& kv : log.startReport) seed = seed || (kv.first == "Random seed" && kv.second == "1234567");
  EXPECT_TRUE(seed);
  EXPECT_EQ(log.end.kind, RunEnd::Kind::kNormal);
}

TEST(RunLog, ALogOfSeveralRunsGivesTheLastOne) {
  std::string second = kStart;
  // Replaces the first 7002 alone, which is the process ID. The name of the temporary file further
  // down also contains 7002 and keeps it, which is why the last check of this test still expects
  // the old number there.
  second.replace(second.find("7002"), 4, "7003");
  const RunLog log = ReadRunLog(kStart + kRows + kEnd + second +
                                "    1      1.0    -30.0    -31.0       1       0       0\n");
  EXPECT_EQ(log.runs, 2);
  // The first run had three rows and a normal end, the second has one row and no end. A single row
  // and the kind kNone show that nothing of the first run is carried over.
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_DOUBLE_EQ(log.rows[0].minE, -31.0);
  EXPECT_EQ(log.end.kind, RunEnd::Kind::kNone);
  EXPECT_EQ(log.startReport[2].second, "7003");
  EXPECT_EQ(log.temporaryBase, "mellifluxrootvm7002-OPT");
}

TEST(RunLog, OtherTextIsNoRunOutput) {
  // Besides nothing at all, these are files a user could give by mistake: a structure, an input
  // file, a table and a binary. Each must be turned away as a whole, so the row that looks valid
  // by itself is not kept either.
  const char* const texts[] = {
      "",
      "13\nEnergy =    -44.32680142 au\n  C 0 0 0\n",
      "13              # number of atoms\n*\nLennardJones\n",
      // Rows alone (a table of numbers) do not make a run's output.
      "    1      1.80944110    -39.62431441    -43.32680142      14       0       0\n",
      "\x7f" "ELF\x02\x01\x01\0\0\0\x1b[31m\xff\xfe garbage\n",
  };
  for (const char* t : texts) {
    const RunLog log = ReadRunLog(t);
    EXPECT_FALSE(log.isRunOutput) << t;
    EXPECT_TRUE(log.rows.empty());
    EXPECT_EQ(log.program, "");
  }
}

// Without a recognisable command line the report tells the program.
TEST(RunLog, TheProgramComesFromTheCommandLineOrTheReport) {
  struct Case {
    std::string text;
    const char* program;
  };
  const std::string anonymous = [] {
    std::string s = kStart;
    // Replaces the 26 characters of "/opt/melliflux/bin/atomopt" with a name that says nothing, so
    // the program has to be found in the report that follows.
    s.replace(s.find("/opt/melliflux/bin/atomopt"), 26, "./a.out");
    return s;
  }();
  // A command line is recognised with or without a directory before the program's name. Where it
  // gives no answer, a line peculiar to one program decides: the cluster file's name for rigidopt,
  // the header of the energy and time table for isomerscan. With neither, the program stays empty
  // although the text is still a run's output.
  const Case cases[] = {
      {kStart, "atomopt"},
      {anonymous, "atomopt"},  // "Force field type:"
      {"Program starts at x.\nCommand line: \" rigidopt w.inp \"\n", "rigidopt"},
      {"Program starts at x.\nCommand line: \" /b/isomerscan c.inp \"\n", "isomerscan"},
      {"Program starts at x.\nCommand line: \" x \"\n\n -- Input/Output Parameters --\n"
       "Cluster file name:    water6.cluster\n",
       "rigidopt"},
      {"Program starts at x.\nCommand line: \" x \"\n\n"
       "    #          Energy       Time   State\n",
       "isomerscan"},
      {"Program starts at x.\nCommand line: \" x \"\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRunLog(c.text).program, c.program) << c.text;
}

// Each program names its result in its parameter report with its own
// ending; the name is kept as the run wrote it, a path relative to where
// it ran.
TEST(RunLog, TheParameterReportNamesTheResult) {
  struct Case {
    const char* line;
    const char* name;
    const char* program;
  };
  // For isomerscan the name is that of its directory without -LM, and a space in the path belongs
  // to the name. The directory "-LM" alone would leave an empty name, so it counts as none. A line
  // that names nothing does not tell the program either, as the empty third column shows.
  const Case cases[] = {
      {"Result will be stored in:     lj13.gjf/.xyz", "lj13", "atomopt"},
      {"Result will be stored in:     ../runs/au13.gjf/.xyz", "../runs/au13", "atomopt"},
      {"Result file name:     water6.(cluster/xyz/gjf)", "water6", "rigidopt"},
      {"Result file directory: c2h6o-LM", "c2h6o", "isomerscan"},
      {"Result file directory: /scratch/job 7/c2h6o-LM", "/scratch/job 7/c2h6o", "isomerscan"},
      // Without its program's ending a line names nothing.
      {"Result will be stored in:     lj13", "", ""},
      {"Result file name:     water6.xyz", "", ""},
      {"Result file directory: -LM", "", ""},
      {"Result will be stored in:", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The command line is ./a.out in each case, so a program that is found can have come from the
    // tested line alone.
    const RunLog log = ReadRunLog("Program starts at x.\nCommand line: \" ./a.out x.inp \"\n\n"
                                  " -- Input/Output Parameters --\n" +
                                  std::string(c.line) + "\n\n");
    EXPECT_EQ(log.resultName, c.name);
    // The line tells the program where the command line does not.
    EXPECT_EQ(log.program, c.program);
  }
  // The name of the last run of the log; none in a run cut off before its report.
  EXPECT_EQ(ReadRunLog(kStart + kRows + kEnd).resultName, "lj13");
  // The second run stops before its parameter report. The name must then be empty; keeping lj13
  // from the first run would tie the log to a result its last run never named.
  EXPECT_EQ(ReadRunLog(kStart + kRows + kEnd + kStart.substr(0, kStart.find(" -- Input"))).resultName,
            "");
}

TEST(RunLog, ReadsIsomerscansTable) {
  // The last line has a number and nothing else, as while a calculation is at work, so it is
  // reported as running and not as a fourth row. The state is the rest of the line, spaces and
  // quotes included. Both nan and -nan are read as energies.
  const std::string text =
      "Program starts at Wed Dec 16 03:17:48 2026.\n"
      "Command line: \" isomerscan c2h6o.inp \"\n"
      "\n"
      " -- Isomer Optimization --\n"
      "Will perform at most 4 calculations.\n"
      "===============================================================\n"
      "    #          Energy       Time   State\n"
      "===============================================================\n"
      "    0    -11.33033385          1   Succeed\n"
      "    1             nan         12   The structure is not updated due to the calculation error.\n"
      "    2            -nan 4294967295   Error: job <failed> & \"quoted\"\n"
      "    3 ";
  const RunLog log = ReadRunLog(text);
  EXPECT_EQ(log.program, "isomerscan");
  ASSERT_EQ(log.calculations.size(), 3u);
  EXPECT_EQ(log.calculations[0].index, 0);
  EXPECT_DOUBLE_EQ(log.calculations[0].energy, -11.33033385);
  EXPECT_EQ(log.calculations[0].seconds, 1);
  EXPECT_EQ(log.calculations[0].state, "Succeed");
  EXPECT_TRUE(std::isnan(log.calculations[1].energy));
  EXPECT_EQ(log.calculations[1].state,
            "The structure is not updated due to the calculation error.");
  // The value is 2^32 - 1, which does not fit a signed 32-bit int, so the seconds need a wider
  // type.
  EXPECT_EQ(log.calculations[2].seconds, 4294967295LL);
  EXPECT_EQ(log.calculations[2].state, "Error: job <failed> & \"quoted\"");
  EXPECT_EQ(log.runningCalculation, 3);
  EXPECT_EQ(log.sections.back().title, "Isomer Optimization");
  // Just the sentence about the number of calculations belongs to the section. The table's header,
  // its rules and its rows are kept out of it.
  EXPECT_EQ(log.sections.back().lines.size(), 1u);
}

// What the programs print, the reader reads: short runs of each program,
// one of them with warnings and one ending on an error.
TEST(RunLog, ReadsWhatTheProgramsPrint) {
  // One run of a real program and what its log must contain. The limit on the file size is a way
  // to provoke warnings, and just one case uses it.
  struct Case {
    const char* name;
    const char* binary;
    std::vector<std::string> args;
    std::function<void(const test::TempDir&)> prepare;
    long long fileSizeLimit;
    const char* program;
    const char* resultName;
    std::vector<std::string> sections;
    std::size_t rows, calculations, warnings;
    RunEnd::Kind end;
    const char* message;  // the error's
  };
  const auto isomerscan = [](const test::TempDir& dir) {
    // Asks for two calculations, each done by the script below, which gets the input's name as its
    // first argument and the output's name as its second.
    dir.Write("in.txt", "water\nH 2 O 1\nline\n2\n>>>>\nsh ./calc.sh $inp$ $out$\n>>>>\n");
    // Stands in for a real energy program. The awk line copies the input but puts -1.5 in place of
    // its second line: the lines a, b, c, d become a, -1.5, c, d. The output is thus again a
    // structure, now with an energy.
    dir.Write("calc.sh", "awk 'NR == 1 { print; print \"-1.5\"; next } NR > 2' \"$1\" > \"$2\"\n");
  };
  const std::vector<std::string> isomerscanSections = {
      "Input/Output Parameters", "Cluster Information", "Structure Generation",
      "External Commands", "Isomer Optimization"};
  // The expected rows and calculations exclude each other: the two optimizers print generations,
  // isomerscan prints calculations. The bad input has "many" where the good one has 2, so that run
  // stops before its report and gives no sections, no result name and no rows, just the message.
  const Case cases[] = {
      {"atomopt", MELLIFLUX_ATOMOPT_BIN, {"--seed", "3", "lj13.inp"},
       [](const test::TempDir& dir) {
         // The changed entries make the example small enough for a test. Together with the rows
         // expected below they have to stay in step: three generations, three rows.
         test::CopyExample(dir, "lj13", "lj13.inp", {{5, "10"}, {6, "3"}});
       },
       -1, "atomopt", "lj13",
       {"Input/Output Parameters", "ABC Control Parameters", "Results Report"}, 3, 0, 0,
       RunEnd::Kind::kNormal, ""},
      {"rigidopt", MELLIFLUX_RIGIDOPT_BIN, {"--seed", "3", "water2.inp"},
       [](const test::TempDir& dir) {
         test::CopyExample(dir, "tip4p-water", "water2.inp", {{3, "3"}});
       },
       -1, "rigidopt", "water2",
       {"Input/Output Parameters", "ABC Control Parameters",
        "Cluster Components: from [ water2.cluster ]", "Results Report"},
       3, 0, 0, RunEnd::Kind::kNormal, ""},
      // Too small a file size for the checkpoint: a warning at its first
      // write and one at the end.
      {"isomerscan", MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, isomerscan, 64 * 1024, "isomerscan",
       "water", isomerscanSections, 0, 2, 2, RunEnd::Kind::kNormal, ""},
      // A message over several lines, before the report.
      {"an error", MELLIFLUX_ISOMERSCAN_BIN, {"bad.txt"},
       [](const test::TempDir& dir) {
         dir.Write("bad.txt", "water\nH 2 O 1\nline\nmany\n>>>>\nsh ./c.sh\n>>>>\n");
       },
       -1, "isomerscan", "", {}, 0, 0, 0, RunEnd::Kind::kError,
       "Error input in [ bad.txt ] near \n    many \nA positive number is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    c.prepare(dir);
    test::RunOptions options = test::InDir(dir.Path());
    // One thread and the seed in the arguments keep the optimizers' runs from depending on the
    // machine's number of cores.
    options.env["OMP_NUM_THREADS"] = "1";
    options.fileSizeLimit = c.fileSizeLimit;
    const test::RunResult r = test::RunProgram(c.binary, c.args, options);
    // Just the standard output is read, since that is what a user saves as a log.
    const RunLog log = ReadRunLog(r.out);
    EXPECT_TRUE(log.isRunOutput);
    EXPECT_EQ(log.runs, 1);
    EXPECT_EQ(log.version, "Melliflux 1.3");
    EXPECT_EQ(log.program, c.program);
    EXPECT_EQ(log.resultName, c.resultName);
    // The last argument is the input file's name in each case, so it has to appear in the command
    // line that was read.
    EXPECT_NE(log.commandLine.find(c.args.back()), std::string::npos) << log.commandLine;
    // Uses at() and not the index operator, so an empty report raises an exception, which fails
    // the test, instead of undefined behaviour.
    EXPECT_EQ(log.startReport.at(0).first, "Program starts at");
    std::vector<std::string> titles;
    for (const LogSection& section : log.sections) titles.push_back(section.title);
    // Comparing the whole list also catches a section that is read twice, in the wrong order, or
    // not foreseen at all.
    EXPECT_EQ(titles, c.sections);
    EXPECT_EQ(log.rows.size(), c.rows);
    EXPECT_EQ(log.calculations.size(), c.calculations);
    EXPECT_EQ(log.warnings.size(), c.warnings);
    EXPECT_EQ(log.end.kind, c.end);
    EXPECT_EQ(log.end.message, c.message);
    EXPECT_EQ(log.end.runTime.rfind("Total run time: ", 0), 0u) << log.end.runTime;
    if (c.rows > 0) {
      // These runs start afresh at generation 1, so the last row's number equals the number of
      // rows.
      EXPECT_EQ(log.rows.back().generation, static_cast<int>(c.rows));
      // The running best structure's base name, as the run saved it.
      EXPECT_TRUE(test::FileExists(dir.File(log.temporaryBase + ".xyz"))) << log.temporaryBase;
    }
    // The calculations all use the script above, so each must succeed, with the warnings about the
    // checkpoint leaving them untouched.
    for (const CalculationRow& row : log.calculations) EXPECT_EQ(row.state, "Succeed");
  }
}

TEST(PageText, JsonStringsCannotEndTheScriptElement) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"lj13", "\"lj13\""},
      {"</script><script>alert('x')</script>",
       "\"\\u003c/script\\u003e\\u003cscript\\u003ealert('x')\\u003c/script\\u003e\""},
      {"<!-- a & b -->", "\"\\u003c!-- a \\u0026 b --\\u003e\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\rd\x1b[31m\x7f", "\"a\\nb\\tc\\u000dd\\u001b[31m\\u007f\""},
      {"\xce\x94" "E \xe2\x80\x94", "\"\xce\x94" "E \xe2\x80\x94\""},  // kept as UTF-8
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      // Not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate.
      {"a\xff" "b", "\"a\\ufffdb\""},
      {"\xe2\x80", "\"\\ufffd\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(PageText, HtmlEscapeLeavesNoMarkup) {
  // The ampersands of the entities must not be escaped again: < gives &lt; and not &amp;lt;, while
  // an ampersand from the text itself does become &amp;. Both kinds of quotes are covered, so the
  // text also fits inside an attribute.
  EXPECT_EQ(HtmlEscape("<script>alert(\"x\")</script>&'"),
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;");
}

TEST(PageText, PathBaseNames) {
  // Slashes at the end are dropped before the last part is taken, so "../au13//" still gives au13.
  // A path of slashes alone has no last part and stays "/", and an empty path stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"au13", "au13"},           {"runs/au13", "au13"}, {"/tmp/runs/au13/", "au13"},
      {"./au13", "au13"},         {"../au13//", "au13"}, {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathBaseName(c.first), c.second) << c.first;
}

// A log belongs to the result unless its result name (the last part of the
// path) or its program says otherwise.
TEST(PageText, ALogOfAnotherResultIsNamed) {
  const std::string tail = ": the page shows it beside structures that are not its own.";
  const std::string atomoptLog = kStart + kRows + kEnd;  // lj13, run in its own directory
  std::string elsewhere = atomoptLog;
  // Searching for the name with its ending skips the earlier lj13.inp. Just the 4 characters of
  // "lj13" are replaced, so the ending that the reader needs stays in place.
  elsewhere.replace(elsewhere.find("lj13.gjf/.xyz"), 4, "../runs/lj13");
  const std::string rigidLog =
      "Program starts at x.\nCommand line: \" rigidopt w.inp \"\n\n -- Input/Output Parameters --\n"
      "Result file name:     water10.(cluster/xyz/gjf)\n\n";
  // No report, hence no result name: with this log the comparison can rest on the program alone.
  const std::string unnamedRigidLog = "Program starts at x.\nCommand line: \" rigidopt w.inp \"\n";
  // Named constants, because the table below stores their addresses. The kind is passed as a
  // pointer, and null means that the files do not tell the program.
  const ResultKind atomopt = ResultKind::kAtomopt, rigidopt = ResultKind::kRigidopt,
                   isomerscan = ResultKind::kIsomerscan;
  struct Case {
    const char* name;
    std::string result;
    const ResultKind* kind;
    std::string log;
    std::string note;
  };
  // An empty note means that the log is accepted. Names are compared by their last part, so
  // /home/u/data/lj13 agrees with lj13, but a note quotes both as they were given. What is unknown
  // is not held against the log: a missing name or a null kind skips its comparison, and text that
  // is no run's output gets no note here.
  const Case cases[] = {
      {"its own log", "lj13", &atomopt, atomoptLog, ""},
      {"its own log, the result given with a path", "/home/u/data/lj13", &atomopt, atomoptLog,
       ""},
      {"its own log, run in another directory", "lj13", &atomopt, elsewhere, ""},
      {"its own log, files that do not tell the program", "lj13", nullptr, atomoptLog, ""},
      {"another result's log", "au13", &atomopt, atomoptLog,
       "The log [ x.log ] comes from an atomopt run with the result name [ lj13 ], not "
       "[ au13 ]" + tail},
      {"another result's log, run elsewhere", "runs/au13", nullptr, elsewhere,
       "The log [ x.log ] comes from an atomopt run with the result name [ ../runs/lj13 ], not "
       "[ runs/au13 ]" + tail},
      {"a log of the same name from another program", "water10", &atomopt, rigidLog,
       "The log [ x.log ] comes from a rigidopt run, but [ water10 ] is the result of an "
       "atomopt run" + tail},
      {"another program, the log naming no result", "au13", &atomopt, unnamedRigidLog,
       "The log [ x.log ] comes from a rigidopt run, but [ au13 ] is the result of an atomopt "
       "run" + tail},
      {"the same program, the log naming no result", "w", &rigidopt, unnamedRigidLog, ""},
      // isomerscan's files (RESULT-LM/ alone) do not tell the program.
      {"files of unknown program", "water10", nullptr, rigidLog, ""},
      {"isomerscan's kind against an atomopt log", "lj13", &isomerscan, atomoptLog,
       "The log [ x.log ] comes from an atomopt run, but [ lj13 ] is the result of an "
       "isomerscan run" + tail},
      {"no run's output", "au13", &atomopt, "13\n*\nLennardJones\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ForeignLogNote(c.result, c.kind, ReadRunLog(c.log), "x.log"), c.note);
  }
  // The name the log gives is outside text: it cannot send control characters
  // to the terminal.
  std::string hostile = rigidLog;
  // Replaces the 7 characters of water10 and leaves the ending, so the reader still finds a name.
  // The escape byte and the bell each become one question mark in the note, and the harmless
  // characters between them stay.
  hostile.replace(hostile.find("water10"), 7, "w\x1b]0;title\x07");
  EXPECT_EQ(ForeignLogNote("au13", nullptr, ReadRunLog(hostile), "x.log"),
            "The log [ x.log ] comes from a rigidopt run with the result name [ w?]0;title? ], "
            "not [ au13 ]" + tail);
}

// A log given but not a run's output goes into the page as such, so that
// its panels can say so.
TEST(PageText, ALogThatIsNoRunOutputGoesInAsSuch) {
  // No structures are needed, since just the log's part of the data is looked at.
  ResultFiles files;
  const RunLog log = ReadRunLog("13\n*\nLennardJones\n");
  const std::string data = PageData("r", files, &log, "r.inp", {});
  EXPECT_NE(data.find("\"log\":{\"file\":\"r.inp\",\"isRunOutput\":false,"), std::string::npos)
      << data;
}

TEST(PageText, AFailedCalculationHasNoEnergyInThePage) {
  ResultFiles files;
  // The structure is built by hand, so the test depends on neither the file reader nor a failed
  // run.
  Structure s;
  s.label = "Calculation 0";
  s.file = "c-LM/0.xyz";
  s.index = 0;
  // The two fields together describe a failed calculation: an energy was given, but it is not a
  // number. This is not the same as a file that holds no energy.
  s.hasEnergy = true;
  s.energy = std::nan("");
  s.symbols = {"C"};
  s.coordinates = {0.0, 1.5, -2.25};
  files.structures.push_back(s);
  const std::string data = PageData("c", files, nullptr, "", {});
  // JSON has no notation for NaN, and writing it would make the whole data unreadable for the
  // page. The energy therefore becomes null, and a separate mark says that the calculation failed.
  EXPECT_NE(data.find("\"energy\":null,\"failed\":true"), std::string::npos) << data;
  // Coordinates go in as one flat list, three for each atom, and in their shortest form: 0.0
  // becomes 0.
  EXPECT_NE(data.find("\"xyz\":[0,1.5,-2.25]"), std::string::npos) << data;
  EXPECT_EQ(data.find("nan"), std::string::npos);
  EXPECT_NE(data.find("\"log\":null"), std::string::npos);
}

}  // namespace
}  // namespace melliflux
