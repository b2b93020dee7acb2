// gjfwriter as the user's command lines run it: the built program in a
// fresh directory, its standard output compared as exact text.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "ExchangeProtocol.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Callers put opt.txt and in.xyz into dir and pass the bare names, which is why the expected
// messages can quote them without a path.
RunResult RunGjfWriter(const TempDir& dir, const std::vector<std::string>& args) {
  test::RunOptions options;
  options.workdir = dir.Path();
  options.timeoutSeconds = 30;
  return RunProgram(MELLIFLUX_GJFWRITER_BIN, args, options);
}

// Text before the first marker, which the program is expected to copy through unchanged.
const char* const kHeader = "%chk=job.chk\n#p b3lyp/6-31g(d) opt\n\ntitle line\n\n0 1\n";

// Each case pins the output byte for byte: the header, one line per atom, an empty line, the text
// between the two markers, and two more line feeds. With an empty trailer only the three line
// feeds "\n\n\n" remain after the atoms.
TEST(GjfWriter, WritesHeaderAtomsAndTrailer) {
  struct Case {
    const char* name;
    std::string options;
    std::string xyz;
    std::string expected;
  };
  // The symbol is right-justified in 5 columns and each coordinate takes 16, with eight decimals.
  const std::string na = "   Na      1.00000000      2.00000000      3.00000000\n";
  // The first case also shows what input is tolerated: tabs and blanks around the fields, number
  // forms such as "-1.5e0", ".25" and "+2.", and any comment on the second line. What follows the
  // counted atoms in the XYZ file and what follows the second marker in the option file is
  // dropped.
  const Case cases[] = {
      {"header and trailer",
       std::string(kHeader) + ">>>>\nC 0\n\n>>>>\nafter the marker\n",
       "2\nanything at all\nNa 1 2 3\n\t Cl\t-1.5e0  .25 +2.\nignored\n",
       std::string(kHeader) + na + "   Cl     -1.50000000      0.25000000      2.00000000\n" +
           "\nC 0\n\n\n\n"},
      // Markers may have blanks around them; '>>>> x' and a carriage return
      // belong to the block.
      {"marker forms", " \t>>>>  \n>>>> x\nline\r\n\t>>>>\t\n", "1\n\nNa 1 2 3",
       na + "\n>>>> x\nline\r\n\n\n"},
      {"empty trailer", std::string(kHeader) + ">>>>\n>>>>\n", "1\n\nNa 1 2 3\n",
       std::string(kHeader) + na + "\n\n\n"},
      {"no atoms", std::string(kHeader) + ">>>>\nT\n>>>>\n", "0\n\n",
       std::string(kHeader) + "\nT\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory per case keeps files of an earlier case from satisfying a later one.
    TempDir dir;
    dir.Write("opt.txt", c.options);
    dir.Write("in.xyz", c.xyz);
    const RunResult r = RunGjfWriter(dir, {"opt.txt", "in.xyz"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
}

// Ties gjfwriter to WriteExchangeInput: the file is made by that function instead of by hand, so a
// change of its format that gjfwriter cannot read shows up here.
TEST(GjfWriter, ReadsTheExchangeInputFileOfTheOptimizers) {
  TempDir dir;
  // The first line is already a marker and the second follows at once, so header and trailer are
  // both empty and the output is just atoms and the closing line feeds.
  dir.Write("opt.txt", ">>>>\n>>>>\n");
  WriteExchangeInput(dir.File("in.xyz"), "     1.00000000", {"C", "O", "Uuo"},
                     {0, 0, 0, 0, 0, 1.128, -12345.678901234, 0.5, 1e-9});
  // The nine numbers are three per atom. They probe the limits of the output format: a
  // three-letter symbol, -12345.678901234 rounded to -12345.67890123, which fills 15 columns, and
  // 1e-9, which rounds to 0.00000000.
  const RunResult r = RunGjfWriter(dir, {"opt.txt", "in.xyz"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            "    C      0.00000000      0.00000000      0.00000000\n"
            "    O      0.00000000      0.00000000      1.12800000\n"
            "  Uuo -12345.67890123      0.50000000      0.00000000\n"
            "\n\n\n");
}

// Output is expected to come out as the input is read, so a failure leaves what was printed before
// it. The header appears ahead of any XYZ error, and each atom line that was good appears ahead of
// the message about the first bad one.
TEST(GjfWriter, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* options;  // nullptr: no option file
    const char* xyz;      // nullptr: no XYZ file
    std::string expected;
  };
  const std::string header = "#p hf\n\nt\n\n0 1\n";
  const std::string options = header + ">>>>\nT\n>>>>\n";
  // Ends inside the quotation; each case adds the offending line, a blank and the closing quote.
  // An empty or missing line therefore shows as two blanks between the quotes.
  const std::string incorrect = "Error: Incorrect XYZ file [ in.xyz ] format near: \" ";
  const std::string c0 = "    C      0.00000000      0.00000000      0.00000000\n";
  // A missing XYZ file is reported twice, once for the failed opening and once as a format error
  // with an empty line. In the "missing atom line" case the count says 3 but two atoms follow, so
  // both are printed before the error. Faults in the option file leave no header in the output,
  // because both markers are looked for before anything is printed.
  const Case cases[] = {
      {"no arguments", {}, nullptr, nullptr, "gjfwriter optionfn xyzfn\n"},
      {"one argument", {"opt.txt"}, options.c_str(), "0\n\n", "gjfwriter optionfn xyzfn\n"},
      {"three arguments", {"opt.txt", "in.xyz", "x"}, options.c_str(), "0\n\n",
       "gjfwriter optionfn xyzfn\n"},
      {"no option file", {"opt.txt", "in.xyz"}, nullptr, "0\n\n",
       "Error: Fail to open option file [ opt.txt ].\n"},
      {"no first marker", {"opt.txt", "in.xyz"}, "#p hf\n>>>> x\n", "0\n\n",
       "Incorrect option file [ opt.txt ] format near: \"  \".\n"},
      {"no second marker", {"opt.txt", "in.xyz"}, "#p hf\n>>>>\nT\n", "0\n\n",
       "Incorrect option file [ opt.txt ] format near: \"  \".\n"},
      {"no XYZ file", {"opt.txt", "in.xyz"}, options.c_str(), nullptr,
       header + "Error: Fail to open XYZ file [ in.xyz ].\n" + incorrect + " \".\n"},
      {"count with text", {"opt.txt", "in.xyz"}, options.c_str(), "2 atoms\n\nC 0 0 0\nC 0 0 0\n",
       header + incorrect + "2 atoms \".\n"},
      {"negative count", {"opt.txt", "in.xyz"}, options.c_str(), "-1\n\n",
       header + incorrect + "-1 \".\n"},
      {"digit in symbol", {"opt.txt", "in.xyz"}, options.c_str(), "2\n\nC 0 0 0\nC1 0 0 0\n",
       header + c0 + incorrect + "C1 0 0 0 \".\n"},
      {"carriage return", {"opt.txt", "in.xyz"}, options.c_str(), "1\n\nC 0 0 0\r\n",
       header + incorrect + "C 0 0 0\r \".\n"},
      {"missing atom line", {"opt.txt", "in.xyz"}, options.c_str(), "3\n\nC 0 0 0\nC 0 0 0\n",
       header + c0 + c0 + incorrect + " \".\n"},
      {"two coordinates", {"opt.txt", "in.xyz"}, options.c_str(), "1\n\nC 0 0\n",
       header + incorrect + "C 0 0 \".\n"},
      // A number beyond the doubles would print as inf.
      {"coordinate beyond the doubles", {"opt.txt", "in.xyz"}, options.c_str(),
       "2\n\nC 0 0 0\nC 0 1e400 0\n", header + c0 + incorrect + "C 0 1e400 0 \".\n"},
      // An absurd count ends at the first missing line, without any allocation for it.
      {"count at the int limit", {"opt.txt", "in.xyz"}, options.c_str(),
       "2147483647\n\nC 0 0 0\n", header + c0 + incorrect + " \".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A null text means the file is not created at all, which differs from an empty file.
    if (c.options != nullptr) dir.Write("opt.txt", c.options);
    if (c.xyz != nullptr) dir.Write("in.xyz", c.xyz);
    const RunResult r = RunGjfWriter(dir, c.args);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, c.expected);
    // Error messages are expected on standard output, so standard error stays empty even here.
    EXPECT_EQ(r.err, "");
  }
}

// On Linux a directory can be opened for reading and only the read fails, so a plain check of the
// opening may not notice it. The program has to answer as it does for a file that is absent.
TEST(GjfWriter, DirectoriesInPlaceOfTheFilesAreNotOpened) {
  const std::string header = "#p hf\n\nt\n\n0 1\n";
  const std::string options = header + ">>>>\nT\n>>>>\n";
  {
    SCOPED_TRACE("option file");
    TempDir dir;
    // Fatal on failure: without the directory the run would give the same message for a missing
    // file, and the test would prove nothing.
    ASSERT_EQ(::mkdir(dir.File("opt.txt").c_str(), 0775), 0);
    dir.Write("in.xyz", "0\n\n");
    const RunResult r = RunGjfWriter(dir, {"opt.txt", "in.xyz"});
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, "Error: Fail to open option file [ opt.txt ].\n");
    EXPECT_EQ(r.err, "");
  }
  {
    SCOPED_TRACE("XYZ file");
    TempDir dir;
    dir.Write("opt.txt", options);
    ASSERT_EQ(::mkdir(dir.File("in.xyz").c_str(), 0775), 0);
    const RunResult r = RunGjfWriter(dir, {"opt.txt", "in.xyz"});
    EXPECT_EQ(r.exitStatus, 255);
    // The option file was good, so its header is out before the XYZ file is tried, followed by the
    // same pair of messages as for a missing file.
    EXPECT_EQ(r.out, header + "Error: Fail to open XYZ file [ in.xyz ].\n" +
                         "Error: Incorrect XYZ file [ in.xyz ] format near: \"  \".\n");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace melliflux
