// Every program with its standard output on /dev/full (as on a full disk):
// the report or result it prints is part of what it delivers, so a run
// whose output could not be written ends with a message on standard error
// and a failure status, also when everything else went well.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunProgram;
using test::TempDir;

const std::string kFailure = "Error: Cannot write the standard output completely.\n";

struct Program {
  std::string name;
  std::string binary;
  std::vector<std::string> args;
  std::string input;     // standard input
  int status;            // exit status expected
  std::string file;      // a result file the run still writes ("": none)
};

TEST(StandardOutput, AnOutputThatCannotBeWrittenEndsInFailure) {
  const std::string isomerCommand =
      "awk 'NR == 1 { print; print -1 } NR > 2 { print $1, 0, 0, NR }' $inp$ > $out$";
  const std::vector<Program> programs = {
      {"atomopt --help", MELLIFLUX_ATOMOPT_BIN, {"--help"}, "", 1, ""},
      {"atomopt run", MELLIFLUX_ATOMOPT_BIN, {"lj13.inp"}, "", 1, "lj13.xyz"},
      {"rigidopt --help", MELLIFLUX_RIGIDOPT_BIN, {"--help"}, "", 1, ""},
      {"rigidopt run", MELLIFLUX_RIGIDOPT_BIN, {"water2.inp"}, "", 1, "water2-OPT.xyz"},
      {"isomerscan --help", MELLIFLUX_ISOMERSCAN_BIN, {"--help"}, "", 1, ""},
      {"isomerscan run", MELLIFLUX_ISOMERSCAN_BIN, {"scan.txt"}, "", 1, "h2-LM/0.xyz"},
      {"gjfwriter", MELLIFLUX_GJFWRITER_BIN, {"options.txt", "h2.xyz"}, "", 255, ""},
      {"gjfwriter error", MELLIFLUX_GJFWRITER_BIN, {"options.txt", "none.xyz"}, "", 255, ""},
      {"outreader", MELLIFLUX_OUTREADER_BIN,
       {std::string(MELLIFLUX_TESTDATA_DIR) + "/gaussian/g16_dvb_gopt.out"}, "", 255, ""},
      {"inpmaker", MELLIFLUX_INPMAKER_BIN,
       {"ar", "1", "LennardJones", "2", "5", "5", "5", "5", "3", "Ar"}, "1 1\n", 255, "ar.par"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    test::CopyExample(dir, "lj13", "lj13.inp", {{6, "1"}});
    test::CopyExample(dir, "tip4p-water", "water2.inp", {{3, "1"}});
    dir.Write("scan.txt", "h2\nH 2\nline\n1\n>>>>\n" + isomerCommand + "\n>>>>\n");
    dir.Write("options.txt", "#p hf\n\nh2\n\n0 1\n>>>>\n>>>>\n");
    dir.Write("h2.xyz", "2\n\nH 0 0 0\nH 0 0 0.74\n");
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", p.binary};
    args.insert(args.end(), p.args.begin(), p.args.end());
    test::RunOptions options = test::InDir(dir.Path());
    options.input = p.input;
    options.timeoutSeconds = 120;
    const auto r = RunProgram("/bin/sh", args, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, p.status) << r.err;
    EXPECT_EQ(r.out, "");
    // The message comes first; what the program could not print on standard
    // output may follow (an error's own text), nothing else.
    EXPECT_EQ(r.err.substr(0, kFailure.size()), kFailure) << r.err;
    if (!p.file.empty()) {
      EXPECT_TRUE(test::FileExists(dir.File(p.file)));
    }
  }
}

TEST(StandardOutput, AnErrorWhoseReportCannotBeWrittenStillReachesTheUser) {
  // The optimizers' error block, which they write past the stream, goes to
  // standard error instead; the tools' error text follows the message.
  TempDir dir;
  auto r = RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" > /dev/full", MELLIFLUX_ATOMOPT_BIN,
                                  "missing.inp"},
                      test::InDir(dir.Path()));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("\n===== (@ o @) =====\nError occurs: Cannot open input file [ missing.inp ].\n"),
            std::string::npos)
      << r.err;
  r = RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" > /dev/full", MELLIFLUX_GJFWRITER_BIN},
                 test::InDir(dir.Path()));
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err, kFailure + "gjfwriter optionfn xyzfn\n");
}

}  // namespace
}  // namespace melliflux
