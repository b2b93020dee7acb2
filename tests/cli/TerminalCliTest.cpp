// What a run shows on a terminal and tells on standard error: the status
// line (through a pseudo-terminal), the way back to a stopped run, and the
// element symbols of a random start (--symbols).
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::CopyExample;
using test::Lines;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// A carriage return and the terminal's erase-to-end-of-line sequence: four bytes, the number
// StatusLines compares and steps over, so a change here has to be made there too.
const char* const kClear = "\r\033[K";

// One thread, so that a seeded run can be repeated and compared. TERM names a terminal that can
// redraw a line; the tests of the turned-off status line replace it.
RunOptions OneThread(const TempDir& dir) {
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = "1";
  o.env["TERM"] = "xterm";
  o.timeoutSeconds = 300;
  return o;
}

// The lines that the status line drew, in order; fails the test when the
// terminal's stream puts anything behind a drawn line without taking it off
// first, or ends with the line still standing.
std::vector<std::string> StatusLines(const std::string& terminal) {
  std::vector<std::string> drawn;
  // True from a drawn line until it is cleared. Drawing another line over it is allowed, as that
  // begins with a carriage return too.
  bool standing = false;
  for (std::size_t at = 0; at < terminal.size();) {
    // This has to be tested before the drawn line: a clear also is a carriage return followed by
    // the erase sequence, and would be taken for a drawn line with no text.
    if (terminal.compare(at, 4, kClear) == 0) {
      standing = false;
      at += 4;
      continue;
    }
    const std::size_t end = terminal.find("\033[K", at);
    // A drawn line is a carriage return, text and the erase sequence, with no other line break
    // between them. find_first_of gives npos when no break follows, which is greater than any end
    // and so passes. For "\rgeneration 0\033[K" at 0, end is 13 and the text is the 12 characters
    // from 1; reading goes on at 16, behind the three bytes of the sequence. The "\r\n" of an
    // ordinary line fails the test, as its line feed comes before any erase sequence.
    if (terminal[at] == '\r' && end != std::string::npos &&
        terminal.find_first_of("\r\n", at + 1) > end) {
      drawn.push_back(terminal.substr(at + 1, end - at - 1));
      standing = true;
      at = end + 3;
      continue;
    }
    // Any other byte is ordinary output, which may only come when no status line stands. Clearing
    // the flag afterwards reports one misplaced text once, not once for each of its bytes.
    EXPECT_FALSE(standing) << "written behind the status line: "
                           << terminal.substr(at, 80);
    standing = false;
    ++at;
  }
  EXPECT_FALSE(standing) << "the status line stays at the end";
  return drawn;
}

// The terminal's stream without the status line: what standard output gave.
std::string WithoutStatus(const std::string& terminal) {
  // The text between the carriage return and the erase sequence may be empty, so this one pattern
  // takes out both the drawn lines and the clears. It cannot reach across a line break, so the
  // "\r\n" of ordinary lines stays.
  static const std::regex line("\r[^\r\n]*\033\\[K");
  return std::regex_replace(terminal, line, "");
}

TEST(StatusLine, StandsOnTheTerminalAndLeavesStandardOutputAsItWas) {
  // The same seeded one-thread run three ways: standard error a pipe, a
  // terminal, and standard output on the same terminal.
  std::string outputs[3];
  // The first way gives the output that the other two are compared with after the loop. Each way
  // has a directory of its own, since a finished run's directory would stop the next one.
  for (int way = 0; way < 3; ++way) {
    TempDir dir;
    const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "300"}});
    RunOptions o = OneThread(dir);
    // With kBoth the output and the status line arrive mixed in r.err, which is why the output of
    // the third way is taken from there by WithoutStatus.
    o.terminal = way == 0   ? RunOptions::Terminal::kNone
                 : way == 1 ? RunOptions::Terminal::kStderr
                            : RunOptions::Terminal::kBoth;
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--seed", "11", input}, o);
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    if (way == 0) {
      EXPECT_EQ(r.err, "");
      outputs[way] = r.out;
      continue;
    }
    const std::vector<std::string> drawn = StatusLines(r.err);
    ASSERT_GE(drawn.size(), 2u) << r.err;
    // rfind with position 0 looks at the start only, so this asks whether the line begins with the
    // text. The minus sign is part of it: a best energy is already there at generation 0.
    EXPECT_EQ(drawn.front().rfind("generation 0 of 300, best -", 0), 0u) << drawn.front();
    // The seed fixes the search but not its speed, so the time per generation is left open. The
    // energy has to agree with the minimum of 13 Lennard-Jones atoms, -44.326801, in its first
    // five decimals.
    EXPECT_TRUE(std::regex_match(
        drawn.back(),
        std::regex(R"(generation 300 of 300, best -44\.32680\d{3} \(\d+ ago\), [0-9.e-]+ s each)")))
        << drawn.back();
    for (const std::string& text : drawn) EXPECT_LT(text.size(), 80u) << text;
    outputs[way] = way == 1 ? r.out : WithoutStatus(r.err);
    if (way == 1) {
      EXPECT_EQ(StatusLines(r.err).size(), drawn.size());
      EXPECT_EQ(WithoutStatus(r.err), "") << "only the status line on standard error";
    }
  }
  // Seeded alike on one thread, the runs differ only in what MaskVolatile takes out; any other
  // difference comes from the status line.
  EXPECT_EQ(test::MaskVolatile(outputs[1]), test::MaskVolatile(outputs[0]));
  EXPECT_EQ(test::MaskVolatile(outputs[2]), test::MaskVolatile(outputs[0]));
}

TEST(StatusLine, CutToANarrowTerminal) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "20"}});
  RunOptions o = OneThread(dir);
  o.terminal = RunOptions::Terminal::kStderr;
  o.terminalColumns = 30;
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::vector<std::string> drawn = StatusLines(r.err);
  ASSERT_FALSE(drawn.empty());
  // The text has 29 characters, one less than the 30 columns, so the cursor never has to go past
  // the last column. A line that wrapped could not be redrawn, because a carriage return goes back
  // only to the start of the row the cursor is on.
  EXPECT_EQ(drawn.back(), "generation 20 of 20, best -44");
}

TEST(StatusLine, NoneWhenTurnedOffOrTheTerminalCannotRedraw) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* term;  // nullptr: TERM unset
  };
  const Case cases[] = {
      {"--no-status", {"--no-status"}, "xterm"},
      {"TERM=dumb", {}, "dumb"},
      {"TERM unset", {}, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "20"}});
    RunOptions o = OneThread(dir);
    o.terminal = RunOptions::Terminal::kStderr;
    // OneThread has put TERM into env, so it is taken out there. The name also goes on the list to
    // unset, since a child process ordinarily inherits the environment of its parent, here the
    // test's own.
    if (c.term == nullptr) {
      o.env.erase("TERM");
      o.unsetEnv.push_back("TERM");
    } else {
      o.env["TERM"] = c.term;
    }
    std::vector<std::string> args = c.options;
    args.push_back(input);
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, o);
    EXPECT_EQ(r.exitStatus, 0) << c.what << r.out;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST(StatusLine, IsomerscanCountsCalculations) {
  TempDir dir;
  // The copied input is overwritten at once, with 4 calculations. The awk command prints the atom
  // count, puts -1.5 in place of the second line and copies the atoms from the third line on.
  const std::string input = CopyExample(dir, "isomerscan-xtb", "c2h6o.inp");
  // The stand-in calculator: every structure comes back as it went, at
  // energy -1.5.
  test::WriteFile(dir.Path() + "/c2h6o.inp",
                  "c2h6o\nC 2 H 6 O 1\nsphere\n4\n>>>>\n"
                  "awk 'NR==1{print; print \"-1.5\"; next} NR>2' $inp$ > $out$\n>>>>\n");
  RunOptions o = OneThread(dir);
  o.terminal = RunOptions::Terminal::kStderr;
  const RunResult r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {input}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::vector<std::string> drawn = StatusLines(r.err);
  ASSERT_GE(drawn.size(), 2u) << r.err;
  // The count starts at 0 before any calculation has ended, and there is no best energy to show
  // yet.
  EXPECT_EQ(drawn.front(), "calculation 0 of 4");
  // All four energies are -1.5 and an equal one does not replace the best, so the best stays that
  // of calculation 1 and is 4 - 1 = 3 calculations old at the end.
  EXPECT_TRUE(std::regex_match(
      drawn.back(),
      std::regex(R"(calculation 4 of 4, best -1\.50000000 \(3 ago\), [0-9.e-]+ s each, 0 running)")))
      << drawn.back();
}

TEST(StatusLine, EveryProgramListsItsOption) {
  for (const char* binary : {MELLIFLUX_ATOMOPT_BIN, MELLIFLUX_RIGIDOPT_BIN,
                             MELLIFLUX_ISOMERSCAN_BIN}) {
    TempDir dir;
    const RunResult r = RunProgram(binary, {"--help"}, test::InDir(dir.Path()));
    EXPECT_EQ(r.exitStatus, 0) << binary;
    EXPECT_NE(r.out.find("\n  --no-status no status line on the terminal (standard error);"),
              std::string::npos)
        << binary << r.out;
  }
}

// Signals the run once its table has reached row rows.
RunOptions StoppedAfterRows(RunOptions o, int rows) {
  // The lambda keeps its own copy of rows and its own flag, and is mutable so that it can set the
  // flag. The row may still be in the text at later calls, and the run is to get one signal only.
  o.onOutput = [rows, sent = false](const std::string& out, pid_t pid) mutable {
    // The row number stands right-aligned in five columns: row 3 is sought as a line break, four
    // spaces and "3 ", row 12 with three spaces. The space behind it keeps row 3 from matching row
    // 30. The padding is right for rows 1 to 99.
    if (!sent && out.find("\n" + std::string(rows < 10 ? "    " : "   ") + std::to_string(rows) +
                          " ") != std::string::npos) {
      ::kill(pid, SIGTERM);
      sent = true;
    }
  };
  return o;
}

// The words of a command line as the shell reads them (plain words and
// single quotes only).
std::vector<std::string> ShellWords(const std::string& line) {
  // Quotes are dropped and what they hold is added to the current word, spaces included: --symbols
  // 'Ar 10 Kr 3' lj13.inp gives three words, the second being Ar 10 Kr 3.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char c : line) {
    if (quoted) {
      if (c == '\'') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '\'') {
      // A quote begins a word even if nothing stands in it, so '' gives an empty word instead of
      // none.
      quoted = inWord = true;
    } else if (c == ' ') {
      // Only a word that has begun is stored, so several spaces in a row or at the ends give no
      // empty words.
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Sets the maximal generation of lj13.inp in dir to a few beyond the
// generation its checkpoint holds.
void AFewMoreGenerations(const TempDir& dir) {
  // ASSERT_TRUE returns from the function it stands in, which therefore has to be void. When it
  // fails, the input stays as it was.
  std::smatch m;
  const std::string checkpoint = test::ReadFile(dir.Path() + "/lj13.checkpoint");
  ASSERT_TRUE(std::regex_search(checkpoint, m, std::regex("\ngeneration (\\d+)\n")));
  // The line replaced is 100000, the maximum the callers give to CopyExample. With a checkpoint at
  // generation 3 it becomes 6, so a run that goes on has work left but ends soon.
  const std::string input = test::ReadFile(dir.Path() + "/lj13.inp");
  test::WriteFile(dir.Path() + "/lj13.inp",
                  std::regex_replace(input, std::regex("\n100000\n"),
                                     "\n" + std::to_string(std::stoi(m[1]) + 3) + "\n"));
}

TEST(WayBack, AStoppedRunSaysHowToContinueAndTheFinishedOneHowToGoOn) {
  struct Case {
    std::vector<std::string> options;
    const char* command;
  };
  // The command is put together anew, not echoed: --continue is added, --seed is left out, and the
  // formula is quoted because it has spaces.
  const Case cases[] = {
      {{}, "atomopt --continue lj13.inp"},
      {{"--funnel", "--symbols", "Ar 10 Kr 3", "--checkpoint-interval", "0", "--seed", "3"},
       "atomopt --funnel --continue --symbols 'Ar 10 Kr 3' --checkpoint-interval 0 lj13.inp"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "100000"}});
    std::vector<std::string> args = c.options;
    args.push_back(input);
    // A maximum of 100000 generations makes sure that the run is still going when row 3 brings the
    // signal.
    const RunResult stopped =
        RunProgram(MELLIFLUX_ATOMOPT_BIN, args, StoppedAfterRows(OneThread(dir), 3));
    ASSERT_EQ(stopped.exitStatus, 1) << stopped.out;
    ASSERT_NE(stopped.out.find("SIGTERM"), std::string::npos) << stopped.out;
    EXPECT_EQ(stopped.err, "The run can go on from its checkpoint [ lj13.checkpoint ]:\n    " +
                               std::string(c.command) + "\n");

    // The command as given continues the run.
    AFewMoreGenerations(dir);
    // The first word is the program's name, which is dropped because RunProgram gets the path of
    // the binary. The rest goes in unchanged, so the printed command itself is tested, quoting
    // included.
    std::vector<std::string> words = ShellWords(c.command);
    words.erase(words.begin());
    const RunResult continued = RunProgram(MELLIFLUX_ATOMOPT_BIN, words, OneThread(dir));
    EXPECT_EQ(continued.exitStatus, 0) << continued.out;
    EXPECT_EQ(continued.err, "");

    // Run again as at first: the directory of the finished run is in the
    // way, and the message says what it holds.
    const RunResult again = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, OneThread(dir));
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.out.find("If this directory already exists, please delete it."),
              std::string::npos);
    EXPECT_EQ(again.err,
              "The directory [ lj13-LM ] holds the run whose checkpoint [ lj13.checkpoint ] is "
              "beside it. To continue that run:\n    " +
                  std::string(c.command) +
                  "\nDeleting the directory loses what that run has found.\n");
  }
}

TEST(WayBack, ANewRunSaysThatItReplacesTheCheckpointOfAStoppedOne) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "100000"}});
  const RunResult stopped =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", input}, StoppedAfterRows(OneThread(dir), 3));
  ASSERT_EQ(stopped.exitStatus, 1) << stopped.out;
  // The fresh run reads the same input file and would otherwise go on for 100000 generations.
  AFewMoreGenerations(dir);
  // This run is started without --funnel, yet the command expected below has it: the advice
  // follows the options of the stopped run, not those of this one. The exit status 0 also shows
  // that a stopped atomopt run leaves no directory in the way.
  const RunResult fresh = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, OneThread(dir));
  EXPECT_EQ(fresh.exitStatus, 0) << fresh.out;
  EXPECT_EQ(fresh.err,
            "The checkpoint [ lj13.checkpoint ] of an earlier run is here; this run starts afresh "
            "and replaces it with its own. To continue that run instead, stop this one before its "
            "first checkpoint and run:\n    atomopt --funnel --continue lj13.inp\n");
}

TEST(WayBack, IsomerscanSaysItToo) {
  TempDir dir;
  CopyExample(dir, "isomerscan-xtb", "c2h6o.inp");
  test::WriteFile(dir.Path() + "/c2h6o.inp",
                  "c2h6o\nC 2 H 6 O 1\nsphere\n1000\n>>>>\n"
                  "awk 'NR==1{print; print \"-1.5\"; next} NR>2' $inp$ > $out$\n>>>>\n");
  // StoppedAfterRows serves here too, because the rows of this table begin with a number in the
  // same five columns. Of the 1000 calculations most are still to come at row 3.
  const RunResult stopped = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--calc-timeout", "60", "c2h6o.inp"},
                                       StoppedAfterRows(OneThread(dir), 3));
  ASSERT_EQ(stopped.exitStatus, 1) << stopped.out;
  const std::string command = "isomerscan --continue --calc-timeout 60 c2h6o.inp";
  EXPECT_EQ(stopped.err,
            "The run can go on from its checkpoint [ c2h6o.checkpoint ]:\n    " + command + "\n");
  // Unlike with atomopt, the directory is in the way already after a stop, so the second run ends
  // with the advice instead of starting afresh.
  const RunResult again = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--calc-timeout", "60", "c2h6o.inp"},
                                     OneThread(dir));
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.err,
            "The directory [ c2h6o-LM ] holds the run whose checkpoint [ c2h6o.checkpoint ] is "
            "beside it. To continue that run:\n    " + command +
                "\nDeleting the directory loses what that run has found.\n");
}

TEST(WayBack, NothingToSayBeforeTheRunHasACheckpoint) {
  TempDir dir;
  // An error exit before the search: a parameter file that is missing, and
  // an old checkpoint of another run beside it.
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{4, "missing.ff"}});
  // The old checkpoint has nothing but its heading. Its mere presence must not bring up the
  // advice, since this run has written none of its own.
  test::WriteFile(dir.Path() + "/lj13.checkpoint", "Melliflux checkpoint 1 atomopt\n");
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, OneThread(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "");
}

TEST(Symbols, GivesTheAtomsOfARandomStartTheirSymbolsInOrder) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "5"}});
  // Spaces at the ends and a tab between the pairs are accepted. Ar comes twice, to show that the
  // pairs are used in order and not added up by symbol: 10 + 2 + 1 = 13 atoms.
  const RunResult r =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--symbols", " Ar 10\tXe 2 Ar 1 ", input}, OneThread(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  for (const std::string file : {"lj13.xyz", "lj13-LM/0.xyz"}) {
    const std::vector<std::string> lines = Lines(test::ReadFile(dir.Path() + "/" + file));
    // An XYZ file has the atom count and a comment line before its atoms, so 13 atoms make 15
    // lines and atom k is at index k + 2.
    ASSERT_EQ(lines.size(), 15u) << file;
    for (int k = 0; k < 13; ++k) {
      // Atoms 0 to 9 are Ar, 10 and 11 are Xe, and 12 is Ar again.
      const char* expected = k < 10 ? "Ar" : k < 12 ? "Xe" : "Ar";
      std::istringstream line(lines[static_cast<std::size_t>(k + 2)]);
      std::string symbol;
      line >> symbol;
      EXPECT_EQ(symbol, expected)
          << file << " atom " << k << ": " << lines[static_cast<std::size_t>(k + 2)];
    }
  }
  // The Gaussian job names them too.
  EXPECT_NE(test::ReadFile(dir.Path() + "/lj13.gjf").find("Xe "), std::string::npos);
}

TEST(Symbols, ErrorsEndTheRunBeforeAnythingIsWritten) {
  struct Case {
    std::string formula;
    std::vector<std::pair<int, std::string>> edits;
    std::string message;
  };
  // The first two formulas are well formed but give the wrong sum. Then come a symbol without a
  // count, a count of zero, a count one above the largest 32-bit signed integer, which must be
  // refused and not wrap round, a name with digits, and a blank formula. The last one fits the 13
  // atoms but meets an input with a start of its own.
  const std::vector<Case> cases = {
      {"Au 12", {}, "The option --symbols gives 12 atoms ( Au 12 ), the input file [ lj13.inp ] 13."},
      {"Ar 10 Xe 5", {}, "The option --symbols gives 15 atoms ( Ar 10 Xe 5 ), the input file [ lj13.inp ] 13."},
      {"Ar 13 Xe", {}, "The option --symbols takes symbol/count pairs such as \"Au 20\" or \"Ar 10 Xe 5\", not \" Ar 13 Xe \"."},
      {"Ar 0 Xe 13", {}, "The option --symbols takes symbol/count pairs such as \"Au 20\" or \"Ar 10 Xe 5\", not \" Ar 0 Xe 13 \"."},
      {"Ar 2147483648", {}, "The option --symbols takes symbol/count pairs such as \"Au 20\" or \"Ar 10 Xe 5\", not \" Ar 2147483648 \"."},
      {"C60 13", {}, "The option --symbols names the atom \" C60 \": a symbol is made of letters."},
      {"   ", {}, "The option --symbols needs a formula, such as \"Au 20\" or \"Ar 10 Xe 5\"."},
      {"Ar 13", {{2, "seed.xyz"}}, "The option --symbols names the atoms of a random start, but the input file [ lj13.inp ] starts from [ seed.xyz ], which names its own."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string input = CopyExample(dir, "lj13", "lj13.inp", c.edits);
    const RunResult r =
        RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--symbols", c.formula, input}, OneThread(dir));
    EXPECT_EQ(r.exitStatus, 1) << c.formula;
    // The first 60 characters check how the error block begins; the whole message is looked for
    // separately below.
    EXPECT_NE(r.out.find(test::ExpectedErrorBlock(c.message).substr(0, 60)), std::string::npos)
        << c.formula << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.formula << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/lj13-LM")) << c.formula;
    EXPECT_EQ(r.err, "") << c.formula;
  }
}

TEST(Symbols, AContinuedRunMustNameTheSameSymbols) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "100000"}});
  const RunResult stopped = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--symbols", "Ar 13", input},
                                       StoppedAfterRows(OneThread(dir), 2));
  ASSERT_EQ(stopped.exitStatus, 1);
  // The same input without --symbols has to be refused, as the checkpoint belongs to a run whose
  // atoms were named.
  const RunResult without = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", input}, OneThread(dir));
  EXPECT_EQ(without.exitStatus, 1);
  EXPECT_NE(without.out.find("does not fit this run"), std::string::npos) << without.out;
}

// The gold example as its README runs it: gold, not carbon, in its files.
TEST(Symbols, TheGoldExampleRunsAsItsReadmeSays) {
  TempDir dir;
  const std::string input = CopyExample(dir, "gold-gupta", "au13.inp", {{6, "5"}});
  const std::string readme = test::ReadFile(std::string(MELLIFLUX_EXAMPLES_DIR) + "/gold-gupta/README.md");
  std::smatch m;
  // The command is the README's line indented by four spaces that begins with atomopt; the group
  // takes what follows the program's name.
  ASSERT_TRUE(std::regex_search(readme, m, std::regex("\n    atomopt (.*)\n")));
  // ShellWords knows single quotes only, so the README's double quotes are changed first.
  std::vector<std::string> args = ShellWords(std::regex_replace(
      m[1].str(), std::regex("\"([^\"]*)\""), "'$1'"));
  ASSERT_EQ(args, (std::vector<std::string>{"--symbols", "Au 13", "au13.inp"}));
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, OneThread(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string xyz = test::ReadFile(dir.Path() + "/au13.xyz");
  // Once the lines of gold atoms are taken out, no carbon atom may be left in the rest.
  EXPECT_EQ(std::regex_replace(xyz, std::regex(" *Au +\\S+ +\\S+ +\\S+\n"), "").find(" C "),
            std::string::npos);
  EXPECT_EQ(Lines(xyz).size(), 15u);
  // Each of the 13 atom lines has one capital A, in Au, so the count also shows that the two
  // heading lines have none.
  EXPECT_EQ(std::count(xyz.begin(), xyz.end(), 'A'), 13) << xyz;
}

// The README's Au20: one answer writes every pair's line, and the start
// names its atoms.
TEST(Symbols, InpmakerWritesAu20FromOneAnswer) {
  TempDir dir;
  RunOptions o = OneThread(dir);
  o.input = "0.2061 1.790 2.884 10.229 4.036\n";
  const RunResult made = RunProgram(
      MELLIFLUX_INPMAKER_BIN,
      {"au20", "1", "Gupta", "7.0", "20", "500", "4", "5", "20", "Au"}, o);
  ASSERT_EQ(made.exitStatus, 0) << made.out;
  const std::vector<std::string> parameters = Lines(test::ReadFile(dir.Path() + "/au20.par"));
  // 20 atoms have 20 * 19 / 2 = 190 pairs, and one line stands before theirs. The loop therefore
  // starts at 1.
  ASSERT_EQ(parameters.size(), 191u);
  for (std::size_t k = 1; k < parameters.size(); ++k) {
    EXPECT_EQ(parameters[k], "0.2061 1.790 2.884 10.229 4.036") << k;
  }
  const std::string start = test::ReadFile(dir.Path() + "/au20i.xyz");
  // 22 line breaks are the 20 atoms and the two heading lines, the last line ended as well.
  EXPECT_EQ(std::count(start.begin(), start.end(), '\n'), 22) << start;
  std::size_t gold = 0;
  for (const std::string& line : Lines(start)) gold += line.rfind("Au ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(gold, 20u) << start;
}

}  // namespace
}  // namespace melliflux
