#ifndef MELLIFLUX_COMMON_PROGRAMOPTIONS_H
#define MELLIFLUX_COMMON_PROGRAMOPTIONS_H

#include <cstdint>
#include <string>

namespace melliflux {

// The options of the optimizers, read by one reader for all of them: they
// stand before the input file name, and a name means the same in every
// program. Each program says which it takes and prints its own --help text.
struct ProgramOptions {
  // The options a program may accept (a bit mask).
  enum Accepted : unsigned {
    kFunnel = 1u << 0,
    kContinue = 1u << 1,
    kSeed = 1u << 2,
    kCheckpointInterval = 1u << 3,
    kCalcTimeout = 1u << 4,
    kNoStatus = 1u << 5,
    kSymbols = 1u << 6,
  };
  // Longest interval or time limit taken, in seconds (a year): beyond it a
  // value is a typing error rather than a plan.
  static constexpr double kMaxSeconds = 31536000.0;
  static constexpr double kDefaultCheckpointInterval = 60.0;

  bool help = false;
  bool funnel = false;
  bool resume = false;  // --continue
  bool seeded = false;  // --seed N
  std::uint32_t seed = 0;
  double checkpointInterval = kDefaultCheckpointInterval;  // --checkpoint-interval SECONDS
  double calcTimeout = 0.0;  // --calc-timeout SECONDS; 0: none
  bool noStatus = false;     // --no-status
  std::string symbols;       // --symbols FORMULA; empty if not given
  std::string inputFile;     // the first argument that is no option; empty if none
  // The first problem met, as the message of the error exit; empty if none.
  std::string problem;

  // Reads the options of program (its name, for the messages) up to the
  // input file name. An option that is not in accepted, or not one at all,
  // is unknown; one given twice, --continue with --seed, and an argument
  // after the input file name that begins with "--" are problems (plain
  // words there are ignored). "--help" among them asks for the help text.
  static ProgramOptions Read(int argc, char* argv[], const char* program, unsigned accepted);

  // The help lines of the options that atomopt and rigidopt share (--continue,
  // --seed, --checkpoint-interval), and of --help, in the layout of every
  // program's help text.
  static const char* const kSearchHelp;
  static const char* const kHelpHelp;
  static const char* const kNoStatusHelp;
};

}  // namespace melliflux

#endif
