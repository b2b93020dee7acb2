/*
 * Turns an optimizer's command line into a ProgramOptions value, in one pass from left to right.
 * Each argument is looked up in a single table of names, filtered by the caller's mask, and its
 * value is checked by a small reader for its kind. The first argument that does not look like an
 * option ends the pass as the input file name; what follows it is only checked for misplaced
 * options. Nothing is printed and the program is not ended here: the first problem is stored as
 * text and returned at once, with the fields read so far left set.
 */
#include "ProgramOptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "LineGrammar.h"

namespace melliflux {

namespace {

// One row of the option table: the spelling with its dashes, the bit that stands for it in the
// masks, and whether a value must follow.
struct OptionName {
  const char* name;
  ProgramOptions::Accepted flag;
  bool takesValue;
};

// Every option needs a row here, a bit in Accepted and a case in the switch of Read; the bits must
// be distinct, since Read also uses them to notice repeats.
const OptionName kOptions[] = {
    {"--funnel", ProgramOptions::kFunnel, false},
    {"--continue", ProgramOptions::kContinue, false},
    {"--seed", ProgramOptions::kSeed, true},
    {"--checkpoint-interval", ProgramOptions::kCheckpointInterval, true},
    {"--calc-timeout", ProgramOptions::kCalcTimeout, true},
    {"--no-status", ProgramOptions::kNoStatus, false},
    {"--symbols", ProgramOptions::kSymbols, true},
};

// Fills one or two %s places; with a format that has only one, printf ignores the spare b. Text
// beyond 1023 characters is cut off, so a very long argument shortens the message instead of
// overrunning the buffer.
std::string Format(const char* format, const std::string& a, const std::string& b = "") {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

// Decimal digits only, at most 4294967295.
bool ReadSeed(const std::string& text, std::uint32_t& seed) {
  // Ten digits at most keep value far from overflow in the loop. Leading zeros count too, so
  // 00000000007 (eleven digits) is refused.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 passes the loop and is stopped here, before
  // the cast would wrap it to 0.
  if (value > 4294967295ull) return false;
  seed = static_cast<std::uint32_t>(value);
  return true;
}

// A number of seconds in [0, kMaxSeconds]; positive when zero is not allowed.
bool ReadSeconds(const std::string& text, bool zeroAllowed, double& seconds) {
  double value = 0.0;
  if (text.empty() || text.find_first_of(" \t") != std::string::npos) return false;
  if (!MatchReal(text, value) || !std::isfinite(value)) return false;
  // The limits apply before seconds is written, so a refused value leaves the caller's default in
  // place.
  if (value < 0.0 || (value == 0.0 && !zeroAllowed) || value > ProgramOptions::kMaxSeconds) {
    return false;
  }
  seconds = value;
  return true;
}

// The option that arg ("--name" or "--name=value") gives, if it is one that
// accepted holds, in a form it takes; nullptr if not.
const OptionName* Find(const std::string& arg, unsigned accepted) {
  // Without an equals sign this is npos, and the compare below then takes the whole argument. With
  // "--seed=7" it is 6, so only "--seed" is compared. The match is exact; abbreviations such as
  // "--see" are not found.
  const std::size_t equals = arg.find('=');
  for (const OptionName& candidate : kOptions) {
    // An option without a value refuses the equals form: "--funnel=1" matches by name but is
    // passed over, and so ends as unknown.
    if (arg.compare(0, equals, candidate.name) == 0 && (accepted & candidate.flag) != 0 &&
        (candidate.takesValue || equals == std::string::npos)) {
      return &candidate;
    }
  }
  return nullptr;
}

std::string Unknown(const std::string& arg, const char* program) {
  return Format("Unknown option: %s. Run \" %s --help \" for the options.", arg, program);
}

// The first problem of the arguments after the input file name. Plain words
// there are left alone (callers may pass them), but an option would go
// unread without a word (a seed, --continue), so anything that looks like
// one is refused.
std::string Trailing(int count, char* args[], const char* program, unsigned accepted) {
  for (int k = 0; k < count; ++k) {
    const std::string arg = args[k];
    if (arg.compare(0, 2, "--") != 0) continue;
    // A known option gets the message about its place, an unknown one the message about its name;
    // "--help" is not in the table and is let through by hand.
    if (arg != "--help" && Find(arg, accepted) == nullptr) return Unknown(arg, program);
    return Format(
        "The option %s must stand before the input file name. Run \" %s --help \" for the "
        "options.",
        arg, program);
  }
  return "";
}

}  // namespace

// The default of 60 and the seed's upper limit are written out in this text, so they must be
// changed together with kDefaultCheckpointInterval and ReadSeed.
const char* const ProgramOptions::kSearchHelp =
    "  --continue  go on with the stopped run of inputfile from its checkpoint file (the\n"
    "              result name + \".checkpoint\") up to the maximal generation of inputfile;\n"
    "              raise that number to continue a run that has ended\n"
    "  --seed N    seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
    "              with OMP_NUM_THREADS=1 a run with the same seed is repeated exactly\n"
    "  --checkpoint-interval SECONDS\n"
    "              write the checkpoint at most every SECONDS seconds (default 60; 0: after\n"
    "              every generation); it is always written when the run ends\n";

const char* const ProgramOptions::kHelpHelp = "  --help      print this help and exit\n";

const char* const ProgramOptions::kNoStatusHelp =
    "  --no-status no status line on the terminal (standard error); there is none anyway\n"
    "              when standard error is not a terminal\n";

ProgramOptions ProgramOptions::Read(int argc, char* argv[], const char* program,
                                    unsigned accepted) {
  ProgramOptions o;
  // The bits of the options met so far, used to detect a repeat in either spelling: "--seed 1
  // --seed=2" is refused.
  unsigned given = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // A single dash does not make an option: "-h", and a bare "--" as well, are taken as the input
    // file name.
    if (arg.size() <= 2 || arg.compare(0, 2, "--") != 0) {
      o.inputFile = arg;
      // Hands over just the arguments behind the file name: with argc 5 and the name at k = 2, the
      // two at 3 and 4.
      o.problem = Trailing(argc - k - 1, argv + k + 1, program, accepted);
      if (o.problem.empty() && o.resume && o.seeded) {
        // A continued run draws on from its checkpoint's generators: a seed
        // would be reported and then not used.
        o.problem =
            "The options --continue and --seed do not go together: a continued run goes on "
            "with the random numbers of its checkpoint.";
      }
      return o;
    }
    if (arg == "--help") {
      o.help = true;
      // Reading goes on after a help request, so help and a problem can both be set on return.
      continue;
    }
    // "--name value" or "--name=value"
    const std::size_t equals = arg.find('=');
    const OptionName* option = Find(arg, accepted);
    if (option == nullptr) {
      o.problem = Unknown(arg, program);
      return o;
    }
    const std::string name = option->name;
    // Of two values only one would count, silently.
    if ((given & option->flag) != 0) {
      o.problem = Format("The option %s is given more than once.", name);
      return o;
    }
    given |= option->flag;
    std::string value;
    if (option->takesValue) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (k + 1 < argc) {
        // Moves k past the value, so that the loop does not read it as an argument of its own.
        value = argv[++k];
      } else {
        o.problem = Format("The option %s needs a value.", name);
        return o;
      }
    }
    switch (option->flag) {
      case kFunnel: o.funnel = true; break;
      case kContinue: o.resume = true; break;
      case kSeed:
        o.seeded = ReadSeed(value, o.seed);
        if (!o.seeded) {
          o.problem = Format(
              "The option --seed takes an integer from 0 to 4294967295, not \" %s \".", value);
        }
        break;
      case kCheckpointInterval:
        if (!ReadSeconds(value, true, o.checkpointInterval)) {
          o.problem = Format(
              "The option --checkpoint-interval takes a number of seconds from 0 to 31536000, "
              "not \" %s \".",
              value);
        }
        break;
      case kNoStatus: o.noStatus = true; break;
      case kSymbols:
        o.symbols = value;
        if (value.find_first_not_of(" \t") == std::string::npos) {
          o.problem = "The option --symbols needs a formula, such as \"Au 20\" or \"Ar 10 Xe 5\".";
        }
        break;
      case kCalcTimeout:
        if (!ReadSeconds(value, false, o.calcTimeout)) {
          o.problem = Format(
              "The option --calc-timeout takes a number of seconds above 0 and up to 31536000, "
              "not \" %s \".",
              value);
        }
        break;
    }
    // Covers the values refused in the switch, whose cases only set the message.
    if (!o.problem.empty()) return o;
  }
  // Reached when the arguments run out before an input file name, as with "--help" alone;
  // inputFile is then empty.
  return o;
}

}  // namespace melliflux
