// atomopt given what a careless or hostile user may hand it: directories in
// place of files, counts at the 32-bit limit, numbers beyond the doubles,
// a working directory that takes no files. Each ends with its own message in
// the error block and exit status 1, at once, with nothing on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::MaskVolatile;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// The input lines of a small LJ13 search; cases replace some of them.
std::vector<std::string> BaseInput() {
  return {"13", "*", "LennardJones", "lj.ff", "6", "3", "2", "2.0", "result", "3"};
}

std::string LjParameters(int atoms) {
  std::string text = std::to_string(atoms) + "\n";
  for (int i = 0; i < atoms; ++i) text += "1.0 1.0\n";
  return text;
}

struct Scene {
  std::vector<std::pair<int, std::string>> edits;  // {1-based input line, text}
  std::vector<std::pair<std::string, std::string>> files;  // {name, text}
  std::vector<std::string> directories;                    // made in place of files
};

std::string InputText(const Scene& s) {
  std::vector<std::string> lines = BaseInput();
  for (const auto& [line, text] : s.edits) lines[line - 1] = text;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

RunResult RunIn(const TempDir& dir, const Scene& s) {
  dir.Write("in.txt", InputText(s));
  dir.Write("lj.ff", LjParameters(13));
  for (const auto& [name, text] : s.files) dir.Write(name, text);
  for (const auto& name : s.directories) {
    ::unlink(dir.File(name).c_str());
    EXPECT_EQ(::mkdir(dir.File(name).c_str(), 0775), 0) << name;
  }
  RunOptions o = test::InDir(dir.Path());
  o.timeoutSeconds = 60;
  return RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, o);
}

// The masked output ends with the error block of a message matching pattern.
void ExpectErrorExit(const RunResult& r, const std::string& pattern) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::regex_search(
      MaskVolatile(r.out),
      std::regex("\n===== \\(@ o @\\) =====\nError occurs: " + pattern +
                 "\nError termination at <time>\\.\nTotal run time: <time>\n$")))
      << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
}

// Regular-expression form of a literal message.
std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

struct Case {
  const char* name;
  Scene scene;
  std::string pattern;  // regular expression of the message
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ExpectErrorExit(RunIn(dir, c.scene), c.pattern);
  }
}

// The exchange-file base name of an external computation.
const std::string kExchange = R"(melliflux\S*-[0-9]+)";

TEST(AtomoptHostileInput, ADirectoryWhereAFileIsReadGetsThatFilesMessage) {
  const std::string external = "ExternalProgram";
  RunCases({
      {"input file", {{}, {}, {"in.txt"}}, Literal("Cannot open input file [ in.txt ].")},
      {"seed XYZ file",
       {{{2, "seed.xyz"}}, {}, {"seed.xyz"}},
       Literal("Fail to open file [ seed.xyz ] to load cluster.")},
      {"parameter file", {{}, {}, {"lj.ff"}}, Literal("Fail to open parameter file [ lj.ff ].")},
      {"command file",
       {{{3, external}, {4, "cmd.txt"}}, {}, {"cmd.txt"}},
       Literal("Fail to open parameter file [ cmd.txt ].")},
      // The commands leave a directory where the output file belongs.
      {"exchange output file",
       {{{3, external}, {4, "cmd.txt"}},
        {{"cmd.txt", "13\nmkdir $out$\n>>>>\nmkdir $out$\n>>>>\n"}},
        {}},
       "Fail to open file \\[ " + kExchange + "\\.out \\] to load results\\."},
  });
}

TEST(AtomoptHostileInput, EnormousCountsEndTheRunAtOnce) {
  const std::string tooMany = " should not exceed 715827882.";
  const std::string memory =
      " needs about [0-9.]+ GB of memory, more than this machine has \\([0-9.]+ GB\\)\\.";
  RunCases({
      {"atoms at the int limit", {{{1, "2147483647"}}, {}, {}},
       Literal("The number of atoms (2147483647) in [ in.txt ]" + tooMany)},
      {"two thousand million atoms", {{{1, "2000000000"}}, {}, {}},
       Literal("The number of atoms (2000000000) in [ in.txt ]" + tooMany)},
      {"the most atoms, more memory than any machine", {{{1, "715827882"}}, {}, {}},
       Literal("The size of population (6) with 715827882 atoms in [ in.txt ]") + memory},
      {"population at the int limit", {{{5, "2147483647"}}, {}, {}},
       Literal("The size of population (2147483647) with 13 atoms in [ in.txt ]") + memory},
      {"parameter file count at the int limit", {{}, {{"lj.ff", "2147483647\n1 1\n"}}, {}},
       Literal("The parameter number (2147483647) in [ lj.ff ]" + tooMany)},
      {"command file count at the int limit",
       {{{3, "ExternalProgram"}, {4, "cmd.txt"}}, {{"cmd.txt", "2147483647\n>>>>\n>>>>\n"}}, {}},
       Literal("The parameter number (2147483647) in [ cmd.txt ]" + tooMany)},
  });
}

TEST(AtomoptHostileInput, NumbersBeyondTheDoublesAreRejectedWhereTheyAreRead) {
  std::string seed = "13\n\n";
  for (int i = 0; i < 13; ++i) seed += i == 4 ? "C 0 1e400 0\n" : "C 0 0 " + std::to_string(i) + "\n";
  // Two atoms whose commands print a fixed output file.
  const auto external = [](const std::string& energy, const std::string& second) {
    return Scene{{{1, "2"}, {3, "ExternalProgram"}, {4, "cmd.txt"}},
                 {{"cmd.txt", "2\nprintf '2\\n" + energy + "\\nC 0 0 0\\n" + second +
                                  "\\n' > $out$\n>>>>\nprintf '2\\n" + energy +
                                  "\\nC 0 0 0\\n" + second + "\\n' > $out$\n>>>>\n"}},
                 {}};
  };
  const std::string incorrectOutput =
      "Incorrect XYZ file \\[ " + kExchange + "\\.out \\] format generated by external program "
      "near: \" ";
  RunCases({
      {"amplitude", {{{8, "1e400"}}, {}, {}},
       Literal("Error input in [ in.txt ] near \n    1e400 \n"
               "A real number is required for the mutation amplitude.")},
      {"seed coordinate", {{{2, "seed.xyz"}}, {{"seed.xyz", seed}}, {}},
       Literal("Incorrect XYZ file [ seed.xyz ] format near: \" C 0 1e400 0 \".")},
      {"parameter", {{}, {{"lj.ff", "13\n1.0 1.0\n1.0 -1e400\n"}}, {}},
       Literal("Incorrect parameter file [ lj.ff ] format near: \" 1.0 -1e400 \".")},
      {"external energy", external("1e400", "C 0 0 1.1"),
       incorrectOutput + "1e400 \"\\."},
      {"external coordinate", external("-1.0", "C 0 0 1e400"),
       incorrectOutput + "C 0 0 1e400 \"\\."},
  });
}

TEST(AtomoptHostileInput, ASeedWithoutFiniteEnergyNeverLeavesANaNGlobalMinimum) {
  // Atom 1 has sigma 0 (it interacts with nothing) and sits on atom 2: the
  // pair term is 0 times infinity, so the seed's energy is not a number, and
  // nothing finite can be reached from it. It counts as a failed structure,
  // and the finite structures the search finds replace it.
  TempDir dir;
  std::string seed = "13\n\nC 0 0 0\n";
  for (int i = 0; i < 12; ++i) seed += "C 0 0 " + std::to_string(1.2 * i) + "\n";
  std::string parameters = "13\n0.0 1.0\n";
  for (int i = 1; i < 13; ++i) parameters += "1.0 1.0\n";
  const RunResult r =
      RunIn(dir, {{{2, "seed.xyz"}}, {{"seed.xyz", seed}, {"lj.ff", parameters}}, {}});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Initial guess loaded from [ seed.xyz ], with energy:   9999.00000000\n"),
            std::string::npos)
      << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex(R"( \* Final Global Minimal Energy: +(-?[0-9]+\.[0-9]{8})\n)")))
      << r.out;
  EXPECT_LT(std::stod(m[1]), 0.0);
  // No number of the search's report or of the result files is NaN or infinite.
  const std::regex nonFinite(R"(-?(nan|inf)\b)", std::regex::icase);
  for (const std::string& text :
       {r.out.substr(r.out.find("optimization starts")), test::ReadFile(dir.File("result.xyz")),
        test::ReadFile(dir.File("result.gjf")), test::ReadFile(dir.File("result-LM/0.xyz"))}) {
    EXPECT_FALSE(std::regex_search(text, nonFinite)) << text;
  }
}

TEST(AtomoptHostileInput, AWorkingDirectoryWithoutRoomForFilesStopsTheRunBeforeTheSearch) {
  // /proc takes no new files, not even from root. The input, the parameters
  // and the results lie in a writable directory; only the "-OPT" files
  // would go to the working directory.
  TempDir dir;
  Scene s;
  s.edits = {{4, dir.File("lj.ff")}, {9, dir.File("result")}};
  dir.Write("in.txt", InputText(s));
  dir.Write("lj.ff", LjParameters(13));
  RunOptions o = test::InDir("/proc");
  o.timeoutSeconds = 60;
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {dir.File("in.txt")}, o);
  ExpectErrorExit(r, Literal("Cannot write the temporary files \" <tmpfn>-OPT.gjf/.xyz \" in "
                             "the working directory to keep the best structure."));
  EXPECT_EQ(r.out.find("optimization starts"), std::string::npos);
  // Nothing is left that would block the rerun, which then succeeds.
  EXPECT_FALSE(test::FileExists(dir.File("result-LM")));
  const RunResult again = RunProgram(MELLIFLUX_ATOMOPT_BIN, {dir.File("in.txt")},
                                     test::InDir(dir.Path()));
  EXPECT_EQ(again.exitStatus, 0) << again.out;
  EXPECT_TRUE(test::FileExists(dir.File("result.xyz")));
}

TEST(AtomoptHostileInput, AFullDiskNeverBlocksTheRerun) {
  // The file size limit stands in for a full disk (writes beyond it fail).
  // Too full for the probe of the working directory, the run stops before
  // it makes "-LM"; with room for the probe but not for the first structure
  // (LJ100), it ends at that write and removes the "-LM" directory it made,
  // still empty, and the half-written file. Either way the rerun goes.
#ifdef MELLIFLUX_THREAD_SANITIZER
  GTEST_SKIP() << "the ThreadSanitizer build faults (SIGBUS) under a file size limit of a "
                  "few kilobytes, the stand-in for a full disk here";
#endif
  struct Full {
    const char* name;
    long long bytes;
    std::string pattern;
  };
  const Full cases[] = {
      {"no room for the probe", 2048,
       Literal("Cannot write the temporary files \" <tmpfn>-OPT.gjf/.xyz \" in the working "
               "directory to keep the best structure.")},
      {"no room for the first structure", 4608,
       R"(Fail to write (XYZ|GJF) file \[ <tmpfn>-OPT\.(xyz|gjf) \])"},
  };
  for (const Full& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Scene s;
    s.edits = {{1, "100"}, {5, "2"}, {6, "1"}};
    dir.Write("in.txt", InputText(s));
    dir.Write("lj.ff", LjParameters(100));
    RunOptions o = test::InDir(dir.Path());
    o.timeoutSeconds = 60;
    o.fileSizeLimit = c.bytes;
    ExpectErrorExit(RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, o), c.pattern);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"in.txt", "lj.ff"}));
    const RunResult again =
        RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, test::InDir(dir.Path()));
    EXPECT_EQ(again.exitStatus, 0) << again.out;
    EXPECT_TRUE(test::FileExists(dir.File("result-LM/0.xyz")));
  }
}

TEST(AtomoptHostileInput, TheBannerFrameIsStraight) {
  TempDir dir;
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {}, test::InDir(dir.Path()));
  std::vector<std::string> lines;
  for (std::size_t at = 0; lines.size() < 9;) {
    const std::size_t end = r.out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << r.out;
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 45u) << '"' << line << '"';
    EXPECT_EQ(line.rfind("    *", 0), 0u) << line;
    EXPECT_EQ(line.back(), '*') << line;
  }
}

}  // namespace
}  // namespace melliflux
