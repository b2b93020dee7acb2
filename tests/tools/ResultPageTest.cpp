// resultpage as a user runs it: the built program in a temporary directory,
// its exact messages and exit status, and the page it leaves (or does not).

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Every test reaches the program through this helper. The directory becomes the program's working
// directory, so a bare argument such as "r" finds dir.File("r.xyz"), and messages can be compared
// with relative names in them instead of the temporary path.
RunResult RunResultPage(const TempDir& dir, const std::vector<std::string>& args) {
  test::RunOptions options = test::InDir(dir.Path());
  options.timeoutSeconds = 60;
  return RunProgram(MELLIFLUX_RESULTPAGE_BIN, args, options);
}

// The atoms form an equilateral triangle: the third lies at sqrt(0.56123102² + 0.97208064²) =
// 1.12246 from the first, the length of the other edges. The exact layout of the text matters too.
// The "cut off" case keeps its first 82 bytes: 2 for the count line, 28 for the energy line and 52
// for one atom line, so the file ends cleanly after atom 1 of 3. Changing the spacing means
// changing that 82.
const char* const kTriangle =
    "3\n"
    "Energy =     -3.00000000 au\n"
    "  C      0.00000000      0.00000000      0.00000000\n"
    "  C      1.12246205      0.00000000      0.00000000\n"
    "  C      0.56123102      0.97208064      0.00000000\n";
// The same three atoms in a row, the last at 2 × 1.12246205 = 2.24492410. Its energy differs from
// the triangle's, so a test that finds -2.03124999 in the page knows which file the value was read
// from.
const char* const kLine =
    "3\n"
    "Energy =     -2.03124999 au\n"
    "  C      0.00000000      0.00000000      0.00000000\n"
    "  C      1.12246205      0.00000000      0.00000000\n"
    "  C      2.24492410      0.00000000      0.00000000\n";

// A TIP4P water molecule as rigidopt writes it.
const char* const kWater =
    "4\nEnergy:     -0.50000000\n    O 0 0 0\n    H 0.757 0 0.586\n    H -0.757 0 0.586\n"
    "    q 0 0 0.15\n";

// An atomopt result "r": r.xyz and two saved minima.
void WriteAtomoptResult(const TempDir& dir) {
  // r.xyz and r-LM/0.xyz get identical text, yet the tests expect "3 structures" from this set:
  // the global minimum and each saved minimum are listed on their own, and equal ones are not
  // merged.
  dir.Write("r.xyz", kTriangle);
  fs::create_directory(dir.File("r-LM"));
  dir.Write("r-LM/0.xyz", kTriangle);
  dir.Write("r-LM/1.xyz", kLine);
}

// Takes the help text from the program itself, so that ErrorContracts can require it after a usage
// error without a second copy of the wording here. The directory is gone once the string is
// returned.
std::string Help() {
  TempDir dir;
  return RunResultPage(dir, {"--help"}).out;
}

TEST(ResultPage, HelpTellsTheUsageAndTheExitStatuses) {
  TempDir dir;
  const RunResult r = RunResultPage(dir, {"--help"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // Cuts at the first line end, so just the usage line is pinned word for word; the rest of the
  // help may be reworded, as long as it still explains status 255.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Usage: resultpage [--unit TEXT] RESULT [LOG...]");
  EXPECT_NE(r.out.find("255 no page"), std::string::npos) << r.out;
  // Asking for help must leave no file behind, neither a page nor a partial one.
  EXPECT_TRUE(dir.Entries().empty());
}

// Every input that gives no page: the exact message, status 255, no page
// and no partial page left behind.
TEST(ResultPage, ErrorContracts) {
  // One row of the table. The setup fills a fresh directory before its entries are recorded, so
  // whatever it creates counts as there beforehand, and a file that appears later comes from the
  // program.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    std::string out;  // the whole standard output, "" for the usage errors (checked apart)
  };
  // The length 22 is given because the text holds a zero byte, at which a plain C string would
  // end. The literal is split after \x7f because E is a hexadecimal digit and would be taken into
  // the escape. In the expected message each control byte and the byte \xff becomes one question
  // mark: one before ELF, three after it and three more after "[31m".
  const std::string garbage("\x7f" "ELF\x02\x01\x1b[31m\x01\0\xff garbage", 22);
  // An empty expected output sends a case to the usage-error branch of the loop; the others are
  // compared whole. With two missing logs, a and b, just the first is reported. The two huge
  // counts fail at different points: 99999999999 does not fit an int and is refused as a format
  // error, while 2147483647 fits, so reading goes on and fails when the atoms run out after the
  // first.
  const std::vector<Case> cases = {
      {"no argument", [](const TempDir&) {}, {}, ""},
      {"one of several logs missing", WriteAtomoptResult, {"r", "a", "b"},
       "Error: Cannot open log file [ a ].\n"},
      {"unknown option", WriteAtomoptResult, {"-x", "r"}, ""},
      {"no result", [](const TempDir&) {}, {"r"},
       "Error: Cannot find the result [ r ]: no r.xyz, no r-OPT.xyz and no structure file in "
       "r-LM/.\n"},
      {"empty directory of minima",
       [](const TempDir& d) { fs::create_directory(d.File("r-LM")); }, {"r"},
       "Error: Cannot find the result [ r ]: no r.xyz, no r-OPT.xyz and no structure file in "
       "r-LM/.\n"},
      {"other files only",
       [](const TempDir& d) {
         // The directory exists and is not empty, but none of its names has the form of a saved
         // minimum, so the result counts as not found, just as with an empty directory.
         fs::create_directory(d.File("r-LM"));
         d.Write("r-LM/0.gjf", "#\n");
         // The content is a valid structure, so the name alone rules the file out: a number with a
         // leading zero is not accepted as the number of a minimum.
         d.Write("r-LM/01.xyz", kTriangle);
         // Valid content again, with text after the .xyz ending. The whole name has to match, not
         // just its beginning.
         d.Write("r-LM/0.xyz.part", kTriangle);
       },
       {"r"},
       "Error: Cannot find the result [ r ]: no r.xyz, no r-OPT.xyz and no structure file in "
       "r-LM/.\n"},
      {"a file in place of the directory", [](const TempDir& d) { d.Write("r-LM", "x\n"); },
       {"r"}, "Error: [ r-LM ] is not a directory.\n"},
      {"a directory in place of the global minimum",
       [](const TempDir& d) { fs::create_directory(d.File("r.xyz")); }, {"r"},
       "Error: Cannot open structure file [ r.xyz ].\n"},
      {"empty file", [](const TempDir& d) { d.Write("r.xyz", ""); }, {"r"},
       "Error: Empty XYZ file [ r.xyz ].\n"},
      {"blank file", [](const TempDir& d) { d.Write("r.xyz", "\n  \n"); }, {"r"},
       "Error: Empty XYZ file [ r.xyz ].\n"},
      {"binary garbage: control characters are not echoed",
       [garbage](const TempDir& d) { d.Write("r.xyz", garbage); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" ?ELF???[31m??? garbage \".\n"},
      {"no atom", [](const TempDir& d) { d.Write("r.xyz", "0\nEnergy = 0 au\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" 0 \".\n"},
      {"count beyond int", [](const TempDir& d) { d.Write("r.xyz", "99999999999\nx\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" 99999999999 \".\n"},
      {"cut off", [](const TempDir& d) { d.Write("r.xyz", std::string(kTriangle, 82)); }, {"r"},
       "Error: XYZ file [ r.xyz ] ends after 1 of its 3 atoms.\n"},
      {"absurd count",
       [](const TempDir& d) { d.Write("r.xyz", "2147483647\n\nC 0 0 0\n"); }, {"r"},
       "Error: XYZ file [ r.xyz ] ends after 1 of its 2147483647 atoms.\n"},
      {"coordinate beyond double",
       [](const TempDir& d) { d.Write("r.xyz", "1\nEnergy = -1 au\nC 0 1e400 0\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" C 0 1e400 0 \".\n"},
      {"NaN coordinate", [](const TempDir& d) { d.Write("r.xyz", "1\n\nC nan 0 0\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" C nan 0 0 \".\n"},
      {"four numbers and a symbol",
       [](const TempDir& d) { d.Write("r.xyz", "1\n\nC 0 0 0 0\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" C 0 0 0 0 \".\n"},
      {"energy beyond double",
       [](const TempDir& d) { d.Write("r.xyz", "1\nEnergy = 1e400 au\nC 0 0 0\n"); }, {"r"},
       "Error: Incorrect XYZ file [ r.xyz ] format near: \" Energy = 1e400 au \".\n"},
      {"infinite energy", [](const TempDir& d) { d.Write("r.xyz", "1\nEnergy: inf\nC 0 0 0\n"); },
       {"r"}, "Error: Incorrect XYZ file [ r.xyz ] format near: \" Energy: inf \".\n"},
      {"a broken saved minimum after a good global minimum",
       [](const TempDir& d) {
         // The good result has to be written first, since the next line replaces its r-LM/1.xyz.
         // In the opposite order the valid file would come back and the run would succeed.
         WriteAtomoptResult(d);
         // Just the last coordinate of the last atom is wrong. One unreadable minimum is enough to
         // give no page at all, even though r.xyz and r-LM/0.xyz can be read.
         d.Write("r-LM/1.xyz", "3\nEnergy = -2 au\nC 0 0 0\nC 1 0 0\nC 2 0 x\n");
       },
       {"r"}, "Error: Incorrect XYZ file [ r-LM/1.xyz ] format near: \" C 2 0 x \".\n"},
      {"no log file", WriteAtomoptResult, {"r", "r.log"},
       "Error: Cannot open log file [ r.log ].\n"},
      {"a directory in place of the log",
       [](const TempDir& d) {
         // The structures are complete here, so the log is the sole reason for the failure. A
         // directory does exist under that name, which is why checking for existence would not do;
         // it gets the same message as a missing log.
         WriteAtomoptResult(d);
         fs::create_directory(d.File("r.log"));
       },
       {"r", "r.log"}, "Error: Cannot open log file [ r.log ].\n"},
      // The log names the running-best file; a name with a path in it is not
      // followed, so a hostile log cannot make the page show another file.
      {"a running-best name with a path in it",
       [](const TempDir& d) {
         fs::create_directory(d.File("sub"));
         // The named file is present and valid, so the error shows that the name was refused and
         // not that the file was absent.
         d.Write("sub/x-OPT.xyz", kTriangle);
         // The first two lines are what makes the text count as the output of an atomopt run.
         // Without them the running-best name would be passed over for another reason and the case
         // would prove nothing.
         d.Write("r.log", "Program starts at x.\nCommand line: \" atomopt r.inp \"\n\n"
                          " -- Input/Output Parameters --\n"
                          "Temporary file name:          sub/x-OPT.gjf/.xyz\n\n");
       },
       {"r", "r.log"},
       "Error: Cannot find the result [ r ]: no r.xyz, no r-OPT.xyz and no structure file in "
       "r-LM/.\n"},
  };
  // Fetched once before the loop, since the same text serves all the usage errors.
  const std::string help = Help();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir);
    // The entries are recorded after the setup and before the run. Taken earlier, they would lack
    // the setup's own files and the comparison at the end would fail.
    const std::set<std::string> before = dir.Entries();
    const RunResult r = RunResultPage(dir, c.args);
    EXPECT_EQ(r.exitStatus, 255);
    // Errors are reported on standard output, so standard error has to stay empty even when the
    // program fails.
    EXPECT_EQ(r.err, "");
    if (c.out.empty()) {
      // Keeps the line end, so that what remains starts exactly at the help text. Without any line
      // end, npos + 1 wraps to 0, first becomes empty and the check below fails, as it should.
      const std::string first = r.out.substr(0, r.out.find('\n') + 1);
      EXPECT_TRUE(first == "Error: resultpage takes a result name and, optionally, a log file.\n" ||
                  first == "Error: Unknown option [ -x ].\n")
          << r.out;
      // After the error line the output must be the help text to the last byte, with nothing
      // between them or after it.
      EXPECT_EQ(r.out.substr(first.size()), help);
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    // Equality works in both directions: nothing may be added, and none of the files the setup
    // wrote may disappear.
    EXPECT_EQ(dir.Entries(), before) << "a page or part of one was left";
  }
}

// The page's data: the JSON between the data element's tags.
std::string PageDataOf(const std::string& page) {
  // The tag is matched with its attributes in this exact order, because the page has other script
  // elements too. A change to how the page writes this element has to be repeated here.
  const std::string open = "<script type=\"application/json\" id=\"melliflux-data\">";
  const std::size_t begin = page.find(open);
  // A page that is missing the element gives an empty string, so the searches for expected text
  // that follow fail instead of reading from a wrong place.
  if (begin == std::string::npos) return "";
  const std::size_t end = page.find("</script>", begin);
  // The tag is 52 characters long. With begin at 100 and end at 300, the data starts at 152 and
  // has 300 - 100 - 52 = 148 characters.
  return page.substr(begin + open.size(), end - begin - open.size());
}

// The notes of the page, as the warnings of standard output give them.
std::string NotesOf(const std::string& out) {
  // The result is the JSON text expected in the page: warnings A and B give "notes":["A","B"], and
  // output without warnings gives "notes":[]. Nothing is escaped here, so this fits just those
  // warnings that JSON would leave unchanged, with no double quote, backslash, angle bracket or
  // ampersand in them.
  std::string notes;
  for (const std::string& line : test::Lines(out)) {
    // A search backwards from position 0 can match at the start alone, so this tests for a prefix.
    // Lines such as "Written [ r.html ]" are passed over.
    if (line.rfind("Warning: ", 0) != 0) continue;
    // "Warning: " has 9 characters, which are dropped. The comma goes before each note but the
    // first, so none is left over at the end.
    notes += (notes.empty() ? "\"" : ",\"") + line.substr(9) + "\"";
  }
  return "\"notes\":[" + notes + "]";
}

TEST(ResultPage, WritesOnePageOfTheStructuresAlone) {
  TempDir dir;
  WriteAtomoptResult(dir);
  const RunResult r = RunResultPage(dir, {"r"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Written [ r.html ]: 3 structures.\n");
  const std::string page = test::ReadFile(dir.File("r.html"));
  const std::string data = PageDataOf(page);
  // No log is given, so the program is recognised from the files: a global minimum named r.xyz
  // means atomopt.
  EXPECT_NE(data.find("\"program\":\"atomopt\""), std::string::npos);
  // The global minimum has no number of its own; the index -1 sets it apart from the saved minima,
  // which are numbered from 0.
  EXPECT_NE(data.find("\"label\":\"Global minimum\",\"file\":\"r.xyz\",\"index\":-1"),
            std::string::npos);
  // Label, file and index all follow from the name r-LM/1.xyz, while the energy comes from the
  // second line of that file.
  EXPECT_NE(data.find("\"label\":\"Local minimum 1\",\"file\":\"r-LM/1.xyz\",\"index\":1,"
                      "\"hasEnergy\":true,\"energy\":-2.03124999"),
            std::string::npos)
      << data;
  // Without a log the key is still there, with the value null.
  EXPECT_NE(data.find("\"log\":null"), std::string::npos);
  // Self-contained: no element refers to anything outside the page.
  for (const char* outside : {"<link", "<script src", "<img", "<iframe", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // The libraries' licences travel with the page.
  for (const char* licence : {"3dmol 2.5.5 (BSD-3-Clause)", "University of Pittsburgh",
                              "pako", "Jean-loup Gailly", "netcdfjs", "iobuffer", "upng-js"}) {
    EXPECT_NE(page.find(licence), std::string::npos) << licence;
  }
  // The same files give the same page, byte for byte: nothing of the moment goes in.
  ASSERT_EQ(RunResultPage(dir, {"r"}).exitStatus, 0);
  // The second run finds r.html in place and must replace it without complaint. Anything that
  // changes between runs, such as a time of writing, would make the two texts differ.
  EXPECT_EQ(test::ReadFile(dir.File("r.html")), page);
  // The whole listing is compared, so after two runs nothing but the page itself may have been
  // added to the result.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"r.xyz", "r-LM", "r.html"}));
}

// The unit beside the energies: the program's own where it has one, or the
// one given; a unit that is no short line of text gives no page.
TEST(ResultPage, TheUnitOfTheEnergies) {
  {
    // The minima alone: an isomer scan's, in Hartree unless told.
    TempDir dir;
    // With neither r.xyz nor r-OPT.xyz present, the files are taken for those of an isomer scan,
    // the one kind here that brings a unit of its own.
    fs::create_directory(dir.File("r-LM"));
    dir.Write("r-LM/0.xyz", kTriangle);
    ASSERT_EQ(RunResultPage(dir, {"r"}).exitStatus, 0);
    EXPECT_NE(PageDataOf(test::ReadFile(dir.File("r.html"))).find("\"unit\":\"Hartree\""),
              std::string::npos);
    // The option wins over the program's own unit. This run writes over the page of the run
    // before, which is why the file is read again below.
    ASSERT_EQ(RunResultPage(dir, {"--unit", "kcal/mol", "r"}).exitStatus, 0);
    EXPECT_NE(PageDataOf(test::ReadFile(dir.File("r.html"))).find("\"unit\":\"kcal/mol\""),
              std::string::npos);
  }
  struct Case {
    std::vector<std::string> args;
    std::string unit;  // in the page's data; "" for no page
  };
  // The expected text "unit":"" and an empty expected text mean different things: the first is a
  // page whose unit is blank, because atomopt has none of its own, the second is no page. Both
  // ways of writing the option are covered, the value as the next argument and the value after an
  // equals sign. The 33 letters are one more than the limit of 32 bytes.
  const std::vector<Case> cases = {
      {{"r"}, "\"unit\":\"\""},
      {{"--unit", "eV", "r"}, "\"unit\":\"eV\""},
      {{"--unit=</script>", "r"}, "\"unit\":\"\\u003c/script\\u003e\""},
      {{"--unit", "", "r"}, ""},
      {{"--unit", "e\x1b[2J", "r"}, ""},
      {{"--unit", std::string(33, 'x'), "r"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteAtomoptResult(dir);
    const RunResult r = RunResultPage(dir, c.args);
    if (c.unit.empty()) {
      // Each case without a page begins with --unit, so args[1] is the refused value and can be
      // read here; the case with the single argument "r" does not reach this line.
      EXPECT_EQ(r.exitStatus, 255) << c.args[1];
      EXPECT_EQ(r.out,
                "Error: The option --unit takes a short text (at most 32 bytes, no control "
                "characters), such as \"eV\" or \"kcal/mol\".\n");
      EXPECT_FALSE(fs::exists(dir.File("r.html")));
      // No page exists for a refused unit, so the checks below, which read one, have to be
      // skipped.
      continue;
    }
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_NE(PageDataOf(test::ReadFile(dir.File("r.html"))).find(c.unit), std::string::npos)
        << c.unit;
  }
}

// Which program's files are found from the names alone, and how each is listed.
TEST(ResultPage, FindsTheResultOfEachProgram) {
  struct Case {
    const char* program;
    std::vector<std::pair<std::string, std::string>> files;
    std::string out;
    std::vector<std::string> labels;
  };
  const std::string water = kWater;
  // An energy of nan does not spoil the file: the structure is still listed, as Calculation 1.
  // That differs from an infinite energy or one beyond double, which ErrorContracts expects to be
  // refused.
  const std::string failed =
      "3\nEnergy =             nan au\n  C 0 0 0\n  H 1 0 0\n  O 0 1 0\n";
  // r.xyz stands for atomopt, r-OPT.xyz with its cluster file for rigidopt, and a directory of
  // minima alone for isomerscan, whose structures are called calculations. Cluster files are not
  // counted, so rigidopt's four files make 2 structures. The scan's files are given as 0, 1, 10,
  // 2, the order of their names as text, and must be listed by number, with 10 last.
  const std::vector<Case> cases = {
      {"atomopt", {{"r.xyz", kTriangle}, {"r-LM/0.xyz", kTriangle}},
       "Written [ r.html ]: 2 structures.\n", {"Global minimum", "Local minimum 0"}},
      {"rigidopt",
       {{"r-OPT.xyz", water}, {"r-OPT.cluster", "1\n"}, {"r-LM/0.xyz", water},
        {"r-LM/0.cluster", "1\n"}},
       "Written [ r.html ]: 2 structures.\n", {"Global minimum", "Local minimum 0"}},
      {"isomerscan",
       {{"r-LM/0.xyz", kTriangle}, {"r-LM/1.xyz", failed}, {"r-LM/10.xyz", kLine},
        {"r-LM/2.xyz", kLine}},
       "Written [ r.html ]: 4 structures.\n",
       {"Calculation 0", "Calculation 1", "Calculation 2", "Calculation 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    fs::create_directory(dir.File("r-LM"));
    for (const auto& f : c.files) dir.Write(f.first, f.second);
    const RunResult r = RunResultPage(dir, {"r"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, c.out);
    const std::string data = PageDataOf(test::ReadFile(dir.File("r.html")));
    EXPECT_NE(data.find("\"program\":\"" + std::string(c.program) + "\""), std::string::npos);
    // Each search starts where the label before was found, so a label that is present but too
    // early in the list is not found and the order is checked along with the presence.
    std::size_t at = 0;
    for (const std::string& label : c.labels) {
      // The closing quote belongs to the search text; without it, "Calculation 1" would also match
      // "Calculation 10".
      const std::size_t next = data.find("\"label\":\"" + label + "\"", at);
      EXPECT_NE(next, std::string::npos) << label << " (in order)";
      // After a miss the position stays where it was. Moving it to npos would make the labels that
      // follow fail as well and hide which one is wrong.
      at = next == std::string::npos ? at : next;
    }
  }
}

// A log that cannot be read as a run's output, or that ends early, still
// gives a page of what could be read; the warning says what is missing and
// the exit status is 1.
TEST(ResultPage, ALogWithGapsGivesAPageAndSaysWhatIsMissing) {
  // This start has no parameter report, so the log names neither a result nor a running-best file.
  // The warnings expected below can therefore come just from the gaps under test.
  const std::string start =
      "Program starts at Wed Dec 16 03:17:36 2026.\n"
      "Command line: \" atomopt r.inp \"\n\n"
      "    #       Diversity            maxE            minE    byEM    byOL    bySC\n"
      "    1      1.80944110    -39.62431441    -43.32680142      14       0       0\n"
      "    2      1.73180872    -39.67489782    -44.32680142       9       1       0\n";
  const std::string end =
      "\n===== (^ _ ^) =====\nNormal termination at Wed Dec 16 03:17:37 2026.\n"
      "Total run time: 1 seconds = 0 days 0 hours 0 minutes 1 seconds.\n";
  struct Case {
    const char* name;
    std::string log;
    std::string out;
    int status;
  };
  // A warning and status 1 go together, and a log without gaps gives 0. The cut-off log ends
  // inside row 3, which is not counted, so 2 generations remain. The log of two runs holds four
  // rows but also reports 2, those of the last run. The garbage needs its length of 7 because its
  // first byte is zero and would end a C string at once.
  const std::vector<Case> cases = {
      {"a complete log", start + end, "Written [ r.html ]: 3 structures, 2 generations.\n", 0},
      {"a cut-off log", start + "    3      1.64",
       "Warning: The log [ r.log ] ends before the run's closing block (cut off, or the run is "
       "still going): the page shows what it holds.\n"
       "Written [ r.html ]: 3 structures, 2 generations.\n",
       1},
      {"no run's output", "13\n*\nLennardJones\nlj13.ff\n",
       "Warning: [ r.log ] is not the output of an atomopt, rigidopt or isomerscan run: the page "
       "shows the structures only.\n"
       "Written [ r.html ]: 3 structures.\n",
       1},
      {"binary garbage", std::string("\0\x01\xff\x1b[2J", 7),
       "Warning: [ r.log ] is not the output of an atomopt, rigidopt or isomerscan run: the page "
       "shows the structures only.\n"
       "Written [ r.html ]: 3 structures.\n",
       1},
      {"two runs", start + end + start + end,
       "Warning: The log [ r.log ] holds 2 runs: the page shows the last one.\n"
       "Written [ r.html ]: 3 structures, 2 generations.\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteAtomoptResult(dir);
    dir.Write("r.log", c.log);
    const RunResult r = RunResultPage(dir, {"r", "r.log"});
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    const std::string data = PageDataOf(test::ReadFile(dir.File("r.html")));
    // The page shows the same warnings, and the log, whatever it is.
    EXPECT_NE(data.find(NotesOf(c.out)), std::string::npos) << data;
    // The log's entry is an object and not null even for text that is no run's output, so the page
    // can tell such a log from one that was never given.
    EXPECT_NE(data.find("\"log\":{\"file\":\"r.log\""), std::string::npos);
  }
}

// A complete log of program's run with the result name name, as its
// parameter report names it.
std::string LogOfRun(const std::string& program, const std::string& name) {
  // The wording of the report differs between the programs, and the reader needs the exact ending
  // after the name, .gjf/.xyz or .(cluster/xyz/gjf). Any program other than "atomopt" gets
  // rigidopt's form.
  std::string report;
  if (program == "atomopt") {
    report = "Result will be stored in:     " + name + ".gjf/.xyz\n"
             "Temporary file name:          mellifluxuhost42-OPT.gjf/.xyz\n";
  } else {
    report = "Result file name:     " + name + ".(cluster/xyz/gjf)\n"
             "Temporary file name:  mellifluxuhost42-OPT\n";
  }
  // The closing block and the two rows are fixed, so each page made with this log reports 2
  // generations and gets no warning about a cut-off run.
  return "Program starts at Wed Dec 16 03:17:36 2026.\n"
         "Command line: \" " + program + " r.inp \"\n\n"
         " -- Input/Output Parameters --\n" + report + "\n"
         "    #       Diversity            maxE            minE    byEM    byOL    bySC\n"
         "    1      1.80944110    -39.62431441    -43.32680142      14       0       0\n"
         "    2      1.73180872    -39.67489782    -44.32680142       9       1       0\n"
         "\n===== (^ _ ^) =====\nNormal termination at Wed Dec 16 03:17:37 2026.\n"
         "Total run time: 1 seconds = 0 days 0 hours 0 minutes 1 seconds.\n";
}

// A rigidopt result "w": w-OPT.xyz and its cluster file, one saved minimum.
void WriteRigidoptResult(const TempDir& dir) {
  // Beside the structures this writes the cluster files that go with them. w-OPT.cluster matters
  // most: it is what lets w-OPT.xyz be read as the global minimum of "w", not as a result called
  // "w-OPT".
  fs::create_directory(dir.File("w-LM"));
  dir.Write("w-OPT.xyz", kWater);
  dir.Write("w-OPT.cluster", "1\n");
  dir.Write("w-LM/0.xyz", kWater);
  dir.Write("w-LM/0.cluster", "1\n");
}

// The log must come from the run of the result: its result name (the last
// part of the path, as the run named it where it ran) and its program. A
// result may be named by its structure file.
TEST(ResultPage, TheLogMustBelongToTheResult) {
  const std::string foreign = ": the page shows it beside structures that are not its own.\n";
  // The status is 1 exactly where the expected output holds a warning. The page has a field of its
  // own because its name comes from the result's name, which is not always the argument: w-OPT.xyz
  // gives w.html, but a-OPT.xyz gives a-OPT.html.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    std::string out;
    int status;
    std::string page;  // the page written
    std::string structures;  // its first structure's label and file
  };
  const auto atomoptWithLog = [](const std::string& name) {
    // The name is captured by value, because the setup runs in the loop below, long after the call
    // that made it has returned.
    return [name](const TempDir& d) {
      WriteAtomoptResult(d);
      d.Write("r.log", LogOfRun("atomopt", name));
    };
  };
  const std::vector<Case> cases = {
      {"its own log", atomoptWithLog("r"), {"r", "r.log"},
       "Written [ r.html ]: 3 structures, 2 generations.\n", 0, "r.html",
       "\"label\":\"Global minimum\",\"file\":\"r.xyz\""},
      {"its own log, the run named the result from elsewhere", atomoptWithLog("../runs/r"),
       {"r", "r.log"}, "Written [ r.html ]: 3 structures, 2 generations.\n", 0, "r.html",
       "\"label\":\"Global minimum\",\"file\":\"r.xyz\""},
      {"the result named by its structure file", atomoptWithLog("r"), {"r.xyz", "r.log"},
       "Written [ r.html ]: 3 structures, 2 generations.\n", 0, "r.html",
       "\"label\":\"Global minimum\",\"file\":\"r.xyz\""},
      {"the result named by its structure file in another directory",
       [](const TempDir& d) {
         // create_directory makes one level at a time, so the parent has to come first. The result
         // lies in sub while its log stays outside; they still belong together, since just the
         // last part of the result's path is compared with the log.
         fs::create_directory(d.File("sub"));
         fs::create_directory(d.File("sub/r-LM"));
         d.Write("sub/r.xyz", kTriangle);
         d.Write("sub/r-LM/0.xyz", kTriangle);
         d.Write("r.log", LogOfRun("atomopt", "r"));
       },
       {"sub/r.xyz", "r.log"}, "Written [ sub/r.html ]: 2 structures, 2 generations.\n", 0,
       "sub/r.html", "\"label\":\"Global minimum\",\"file\":\"sub/r.xyz\""},
      {"another result's log", [](const TempDir& d) {
         // The structures are r's and the log is water10's. The page is still written with 3
         // structures and the log's 2 generations, but with a warning and status 1.
         WriteAtomoptResult(d);
         d.Write("water10.log", LogOfRun("rigidopt", "water10"));
       },
       {"r", "water10.log"},
       "Warning: The log [ water10.log ] comes from a rigidopt run with the result name "
       "[ water10 ], not [ r ]" + foreign + "Written [ r.html ]: 3 structures, 2 generations.\n",
       1, "r.html", "\"label\":\"Global minimum\",\"file\":\"r.xyz\""},
      {"a log of the same name from another program",
       [](const TempDir& d) {
         // The name w agrees on both sides, so the program alone gives the mismatch away.
         WriteRigidoptResult(d);
         d.Write("w.log", LogOfRun("atomopt", "w"));
       },
       {"w", "w.log"},
       "Warning: The log [ w.log ] comes from an atomopt run, but [ w ] is the result of a "
       "rigidopt run" + foreign + "Written [ w.html ]: 2 structures, 2 generations.\n",
       1, "w.html", "\"label\":\"Global minimum\",\"file\":\"w-OPT.xyz\""},
      {"rigidopt's global minimum beside its cluster file names the result",
       WriteRigidoptResult, {"w-OPT.xyz"}, "Written [ w.html ]: 2 structures.\n", 0, "w.html",
       "\"label\":\"Global minimum\",\"file\":\"w-OPT.xyz\""},
      {"rigidopt's global minimum with a rigidopt log names the result",
       [](const TempDir& d) {
         WriteRigidoptResult(d);
         // With the cluster file gone, the files no longer show that -OPT is rigidopt's ending.
         // The rigidopt log has to supply that, or the result would be taken for one called
         // "w-OPT".
         fs::remove(d.File("w-OPT.cluster"));
         d.Write("w.log", LogOfRun("rigidopt", "w"));
       },
       {"w-OPT.xyz", "w.log"}, "Written [ w.html ]: 2 structures, 2 generations.\n", 0,
       "w.html", "\"label\":\"Global minimum\",\"file\":\"w-OPT.xyz\""},
      {"an atomopt result whose name ends in -OPT",
       [](const TempDir& d) { d.Write("a-OPT.xyz", kTriangle); }, {"a-OPT.xyz"},
       "Written [ a-OPT.html ]: 1 structure.\n", 0, "a-OPT.html",
       "\"label\":\"Global minimum\",\"file\":\"a-OPT.xyz\""},
      // A normal end writes the global minimum: its running-best file is
      // shown, but not as a run still going.
      {"a normal end without the global minimum",
       [](const TempDir& d) {
         // There is no r.xyz although the log ends normally, so the file named in the log stands
         // in for it. It counts beside r-LM/0.xyz, which makes 2 structures.
         fs::create_directory(d.File("r-LM"));
         d.Write("r-LM/0.xyz", kLine);
         d.Write("mellifluxuhost42-OPT.xyz", kTriangle);
         d.Write("r.log", LogOfRun("atomopt", "r"));
       },
       {"r", "r.log"},
       "Warning: The run ended normally, but its global minimum [ r.xyz ] is missing: the page "
       "shows its best structure so far, [ mellifluxuhost42-OPT.xyz ].\n"
       "Written [ r.html ]: 2 structures, 2 generations.\n",
       1, "r.html", "\"label\":\"Best so far\",\"file\":\"mellifluxuhost42-OPT.xyz\""},
      // Nor does another run's log decide how the files are read: its
      // running-best file is not this result's.
      {"another result's log names no file of this result",
       [](const TempDir& d) {
         // The same files as in the case before, but the log belongs to x. The running-best file
         // is therefore left out, 1 structure remains, and with no global minimum it is labelled
         // as a calculation.
         fs::create_directory(d.File("r-LM"));
         d.Write("r-LM/0.xyz", kLine);
         d.Write("mellifluxuhost42-OPT.xyz", kTriangle);
         d.Write("x.log", LogOfRun("atomopt", "x"));
       },
       {"r", "x.log"},
       "Warning: The log [ x.log ] comes from an atomopt run with the result name [ x ], not "
       "[ r ]" + foreign + "Written [ r.html ]: 1 structure, 2 generations.\n",
       1, "r.html", "\"label\":\"Calculation 0\",\"file\":\"r-LM/0.xyz\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir);
    const RunResult r = RunResultPage(dir, c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // Reading the page under its expected name also proves where it was written.
    const std::string data = PageDataOf(test::ReadFile(dir.File(c.page)));
    EXPECT_NE(data.find(NotesOf(r.out)), std::string::npos) << data.substr(0, 600);
    // The opening bracket is part of the search text, which ties the match to the first structure;
    // the same label further down the list would not do.
    EXPECT_NE(data.find("\"structures\":[\n{" + c.structures), std::string::npos)
        << data.substr(0, 600);
  }
}

// A run that is still going (or was stopped) has written no global minimum;
// its log names the running-best file, which the page then shows.
TEST(ResultPage, AnUnfinishedRunShowsItsBestStructureSoFar) {
  // Logs write the running-best file in two forms, with the endings .gjf/.xyz after the name or
  // with the bare name. Both have to lead to the same file.
  for (const char* base : {"mellifluxuhost42-OPT.gjf/.xyz", "mellifluxuhost42-OPT"}) {
    SCOPED_TRACE(base);
    TempDir dir;
    fs::create_directory(dir.File("run"));
    fs::create_directory(dir.File("run/r-LM"));
    // The file lies in run, beside the result, while the log lies one level up and gives the name
    // without a directory. The page must therefore look for it where the result is, not where the
    // log is.
    dir.Write("run/mellifluxuhost42-OPT.xyz", kLine);
    // One row and no closing block: the run counts as unfinished. That gives two warnings in a
    // fixed order, first for the log that ends early and then for the missing global minimum.
    dir.Write("r.log", "Program starts at x.\nCommand line: \" atomopt r.inp \"\n\n"
                       " -- Input/Output Parameters --\n"
                       "Temporary file name:          " + std::string(base) + "\n\n"
                       "    #       Diversity            maxE            minE    byEM    byOL    bySC\n"
                       "    1      1.0    -2.0    -2.03124999      14       0       0\n");
    const RunResult r = RunResultPage(dir, {"run/r", "r.log"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out,
              "Warning: The log [ r.log ] ends before the run's closing block (cut off, or the "
              "run is still going): the page shows what it holds.\n"
              "Warning: The run has written no global minimum yet: the page shows its best "
              "structure so far, [ run/mellifluxuhost42-OPT.xyz ].\n"
              "Written [ run/r.html ]: 1 structure, 1 generation.\n");
    const std::string data = PageDataOf(test::ReadFile(dir.File("run/r.html")));
    EXPECT_NE(data.find("\"label\":\"Best so far\",\"file\":\"run/mellifluxuhost42-OPT.xyz\""),
              std::string::npos);
  }
}

// Markup and quotes in the result name, the symbols and the log stay text:
// in the page they appear only escaped.
TEST(ResultPage, MarkupInNamesSymbolsAndLogIsEscaped) {
  TempDir dir;
  const std::string name = "q\"'<script>alert('name')</script>";
  // The slash in the closing tag divides the name as a path. What comes before it is a directory,
  // and the minima and the page go into that directory under the part after the slash.
  fs::create_directories(dir.File("q\"'<script>alert('name')<"));
  fs::create_directories(dir.File(name + "-LM"));
  // Markup and quotes stand where an atom's symbol belongs. The reader takes any word as a symbol,
  // so nothing but the escaping keeps this text from becoming part of the page.
  dir.Write(name + "-LM/0.xyz",
            "2\nEnergy =     -1.00000000 au\n"
            "<script>alert(\"atom\")</script> 0 0 0\n"
            "O\"' 1.2 0 0\n");
  // The command line tries to close the script element, and the error message carries an image
  // tag. This log ends with an error block, which is a proper end of a run, so it has no gap and
  // the status below is 0.
  dir.Write("x.log",
            "Program starts at x.\nCommand line: \" isomerscan </script><script>alert(1)</script> \"\n"
            "\n===== (@ o @) =====\nError occurs: Cannot open input file [ <img src=x "
            "onerror=alert(2)> ].\nError termination at x.\n");
  const RunResult r = RunResultPage(dir, {name, "x.log"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  const std::string page = test::ReadFile(dir.File(name + ".html"));
  EXPECT_NE(page.find("<title>q&quot;&#39;&lt;script&gt;alert(&#39;name&#39;)&lt;/script&gt; "
                      "&#8212; Melliflux result</title>"),
            std::string::npos);
  const std::string data = PageDataOf(page);
  // The search covers the data alone, because the page around it has script elements of its own.
  for (const char* raw : {"<script>alert", "alert(1)</script>", "<img", "\"O\"'\""}) {
    EXPECT_EQ(data.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(data.find("\\u003cscript\\u003ealert(\\\"atom\\\")\\u003c/script\\u003e"),
            std::string::npos);
  // In the symbol O"' just the double quote gets a backslash; the single quote stays as it is in
  // JSON.
  EXPECT_NE(data.find("\"O\\\"'\""), std::string::npos);
  // The page has its three script elements and no other.
  int scripts = 0;
  // Each search begins one character past the last match, so each opening tag is counted once. A
  // tag that had slipped through from the name, a symbol or the log would raise the count above 3.
  for (std::size_t at = page.find("<script"); at != std::string::npos;
       at = page.find("<script", at + 1)) {
    ++scripts;
  }
  EXPECT_EQ(scripts, 3);
}

}  // namespace
}  // namespace melliflux
