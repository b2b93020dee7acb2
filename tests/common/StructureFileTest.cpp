/*
 * Pins the exact text of XYZ and GJF structure files and the way a file is replaced. New content
 * goes to a file named after the target plus ".part", which takes the target's place once it is
 * complete. A write that fails returns false, leaves the cause in errno and removes its ".part".
 * Tests that raise a fatal signal or lower a process limit do so in a child process, and the
 * parent then looks at what is left in the directory.
 */
#include "StructureFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "RunStatus.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

TEST(StructureFile, WritesTheSuiteLayouts) {
  test::TempDir dir;
  const std::vector<std::string> symbols = {"C", "O", "Uuo4"};
  // "Uuo4" is longer than the default symbol width of 3: it is not cut but moves its line one
  // column to the right. 1e-9 vanishes in the eight decimals, giving 0.00000000.
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 1.128, -1.5, 2.25, 1e-9};
  ASSERT_TRUE(WriteXYZFile(dir.File("a.xyz"), XYZEnergyLine(-3.0), symbols, xyz));
  EXPECT_EQ(test::ReadFile(dir.File("a.xyz")),
            "3\n"
            "Energy =     -3.00000000 au\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n"
            "Uuo4     -1.50000000      2.25000000      0.00000000\n");
  // Blank lines separate the sections of a Gaussian input: route, title, then charge and
  // multiplicity ("0 1") with the atoms. The one at the end closes the atom list.
  ASSERT_TRUE(WriteGJFFile(dir.File("a.gjf"), GJFEnergyTitle(3, -3.0), symbols, xyz));
  EXPECT_EQ(test::ReadFile(dir.File("a.gjf")),
            "#B3LYP/6-31+G(d) OPT FREQ\n"
            "\n"
            "3, Energy =     -3.00000000 au\n"
            "\n"
            "0 1\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n"
            "Uuo4     -1.50000000      2.25000000      0.00000000\n"
            "\n");
  // Rewriting replaces the whole file and leaves nothing else behind.
  ASSERT_TRUE(WriteXYZFile(dir.File("a.xyz"), "second", {"H"}, {1, 2, 3}));
  EXPECT_EQ(test::ReadFile(dir.File("a.xyz")),
            "1\nsecond\n  H      1.00000000      2.00000000      3.00000000\n");
  EXPECT_FALSE(test::FileExists(dir.File("a.xyz.part")));
  // A missing directory is reported as false; the writer neither creates it nor ends the run.
  EXPECT_FALSE(WriteXYZFile(dir.File("no/such/dir.xyz"), "", symbols, xyz));
  EXPECT_FALSE(WriteGJFFile(dir.File("no/such/dir.gjf"), "", symbols, xyz));
}

TEST(StructureFile, StyleChangesSymbolWidthRouteChargeSitesAndEnd) {
  test::TempDir dir;
  StructureFileStyle style;
  style.symbolWidth = 5;
  style.route = "#B3LYP/TZVP OPT FREQ";
  // Sites whose symbol starts with this character are left out of the GJF file only; the XYZ file
  // below still counts and lists all four.
  style.jobOmitPrefix = 'q';
  style.jobTrailingLineFeeds = 2;
  // "Q" shows that the prefix is case-sensitive. The empty symbol has no first character to
  // compare; it is kept and written as five blanks.
  const std::vector<std::string> symbols = {"O", "q", "Q", ""};
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  ASSERT_TRUE(WriteXYZFile(dir.File("s.xyz"), "Energy: x", symbols, xyz, style));
  EXPECT_EQ(test::ReadFile(dir.File("s.xyz")),
            "4\nEnergy: x\n"
            "    O      0.00000000      0.00000000      0.00000000\n"
            "    q      1.00000000      0.00000000      0.00000000\n"
            "    Q      2.00000000      0.00000000      0.00000000\n"
            "           3.00000000      0.00000000      0.00000000\n");
  ASSERT_TRUE(WriteGJFFile(dir.File("s.gjf"), "Energy: x", symbols, xyz, style));
  EXPECT_EQ(test::ReadFile(dir.File("s.gjf")),
            "#B3LYP/TZVP OPT FREQ\n\nEnergy: x\n\n0 1\n"
            "    O      0.00000000      0.00000000      0.00000000\n"
            "    Q      2.00000000      0.00000000      0.00000000\n"
            "           3.00000000      0.00000000      0.00000000\n"
            "\n\n");
  ASSERT_TRUE(WriteTextFile(dir.File("t.txt"), "any\ntext"));
  EXPECT_EQ(test::ReadFile(dir.File("t.txt")), "any\ntext");
  EXPECT_FALSE(WriteTextFile(dir.File("no/such/t.txt"), "x"));
}

bool Lexists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is missing still counts as present;
  // stat would follow it and report nothing there.
  return ::lstat(path.c_str(), &st) == 0;
}

// A link planted under the temporary name, to an existing file or to one
// not yet there, must neither be written through nor survive; a stale
// ".part" of a killed run is replaced.
TEST(StructureFile, TemporaryFileIsCreatedAnewNeverThroughALink) {
  test::TempDir dir, outside;
  const std::string victim = outside.Write("victim.txt", "keep me\n");
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("a.xyz.part").c_str()), 0);
  // The target of this link does not exist: a plain open for writing would follow the link and
  // create it.
  ASSERT_EQ(::symlink(outside.File("created.txt").c_str(), dir.File("a.gjf.part").c_str()), 0);
  dir.Write("b.xyz.part", "half a file from a killed run");
  ASSERT_TRUE(WriteXYZFile(dir.File("a.xyz"), "E", {"H"}, {1, 2, 3}));
  ASSERT_TRUE(WriteGJFFile(dir.File("a.gjf"), "T", {"H"}, {1, 2, 3}));
  ASSERT_TRUE(WriteXYZFile(dir.File("b.xyz"), "E", {"H"}, {1, 2, 3}));
  EXPECT_EQ(test::ReadFile(victim), "keep me\n");
  EXPECT_FALSE(Lexists(outside.File("created.txt")));
  const std::string xyz = "1\nE\n  H      1.00000000      2.00000000      3.00000000\n";
  EXPECT_EQ(test::ReadFile(dir.File("a.xyz")), xyz);
  EXPECT_EQ(test::ReadFile(dir.File("b.xyz")), xyz);
  EXPECT_NE(test::ReadFile(dir.File("a.gjf")).find("\nT\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::lstat(dir.File("a.xyz").c_str(), &st), 0);
  // Had the planted link itself been renamed into place, a.xyz would now be a link to the victim,
  // though its text might still read correctly.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  for (const char* part : {"a.xyz.part", "a.gjf.part", "b.xyz.part"}) {
    EXPECT_FALSE(Lexists(dir.File(part))) << part;
  }
  // A directory in the way is not removed: the write fails.
  ASSERT_EQ(::mkdir(dir.File("c.xyz.part").c_str(), 0775), 0);
  EXPECT_FALSE(WriteXYZFile(dir.File("c.xyz"), "E", {"H"}, {1, 2, 3}));
  EXPECT_FALSE(Lexists(dir.File("c.xyz")));
}

TEST(StructureFileDeathTest, AnErrorExitInTheMiddleOfAWriteLeavesNoPart) {
  // A signal (or an error in another thread) while the new file is half
  // written ends the run; the previous file stays whole and the ".part"
  // goes with the run.
  test::TempDir dir;
  // Written before the exit block, so that there is a previous file for the broken write to spare.
  const std::string path = dir.Write("best.xyz", "previous\n");
  EXPECT_ERROR_EXIT(
      {
        RunStatus::ProcessSignal();
        WriteFileReplacing(path, [](std::FILE* f) {
          std::fputs("half", f);
          // Without the flush the text could still sit in the stream's buffer, and the signal
          // would not meet a half-written file.
          std::fflush(f);
          // The handler installed by ProcessSignal ends the run here, so the return below is not
          // reached and the unfinished file cannot replace the old one.
          std::raise(SIGTERM);
          return true;
        });
      },
      "Recieve signal: SIGTERM");
  EXPECT_EQ(test::ReadFile(path), "previous\n");
  // The listing covers the whole directory, so a leftover under any other name would fail the test
  // as well.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"best.xyz"}));
}

TEST(StructureFile, ADirectoryInPlaceOfTheFileFailsBeforeTheBody) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("d.xyz").c_str(), 0775), 0);
  bool ran = false;
  // The assignment is also the return value: the body would note that it ran and report success,
  // so a false result can only come from the writer itself.
  EXPECT_FALSE(WriteFileReplacing(dir.File("d.xyz"), [&ran](std::FILE*) { return ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(IsLackOfSpace(errno));
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"d.xyz"}));
}

TEST(StructureFileDeathTest, AFullDiskIsAFailedWriteWithItsCause) {
  // The file size limit stands in for a full disk.
  test::TempDir dir;
  // Meant for the child only: it changes the disposition of a signal and lowers the hard limit,
  // which an ordinary process cannot raise again.
  const auto writeOnFullDisk = [&dir] {
    ::signal(SIGXFSZ, SIG_IGN);
    // 200 bytes do not fit into 100. With SIGXFSZ ignored the write fails with EFBIG instead of
    // killing the process, so IsLackOfSpace has to accept that error too.
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = WriteTextFile(dir.File("big.txt"), std::string(200, 'x'));
    // errno is read straight after the failed write, before another call can change it. Status 3
    // means failed for the expected cause, 4 anything else. _Exit skips exit handlers, so whatever
    // the write left behind is still there for the parent to see.
    std::_Exit(!written && IsLackOfSpace(errno) ? 3 : 4);
  };
  EXPECT_EXIT(writeOnFullDisk(), ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace melliflux
