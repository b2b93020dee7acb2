#ifndef MELLIFLUX_TOOLS_INPMAKER_H
#define MELLIFLUX_TOOLS_INPMAKER_H

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace melliflux {

// inpmaker writes the three files of one atomopt run from its arguments and
// from answers typed on standard input: BASE.inp (the ten-line input file),
// BASE.par (the force-field parameters, expanded from per-species answers to
// per-atom and per-atom-pair lines) and BASEi.xyz (a random starting
// structure). Every error prints "Error: MESSAGE", an empty line and the help
// text to standard output and ends the program with status 255.

// The most atoms atomopt takes (3N fits in a 32-bit integer); inpmaker
// refuses more.
constexpr int kMaxAtoms = INT_MAX / 3;

// The arguments of one run. Atoms are numbered species by species, which is
// the atom order of every file written.
struct InpMakerArguments {
  std::string base;
  int species = 0;
  std::string forceField;
  double amplitude = 0.0;
  int populationSize = 0;
  int maxGenerations = 0;
  int scoutLimit = 0;
  int savedMinima = 0;
  std::vector<int> atomCounts;       // one per species
  std::vector<std::string> symbols;  // one per species
  int atoms = 0;                     // the sum of atomCounts
};

// How a force field's parameters are asked: once for the whole cluster,
// once per species (written once per atom) or once per species pair s <= t
// (written once per atom pair, in the pair order of the parameter files).
enum class QuestionScope { kGlobal, kPerSpecies, kPerSpeciesPair };

struct Question {
  QuestionScope scope;
  const char* prompt;  // printf format; %d are species numbers
};

struct ParameterLayout {
  const char* forceField;
  std::vector<Question> questions;  // in the order they are asked and written
};

// The questions of every force field that takes typed parameters. The
// external-program type writes a command-file template instead (see
// ExternalProgramTemplate), any other type a line naming it.
const std::vector<ParameterLayout>& ParameterLayouts();
const char* ExternalProgramTemplate();

// The help text, one line per force field after the command line.
void PrintHelp();
// Prints "Error: MESSAGE" and an empty line (message given), then the help,
// and ends the program with status 255.
[[noreturn]] void ErrorExit(const char* message = nullptr);

// A value of rand() scaled to [-0.5, 0.5).
double rand_n0d5_p0d5();

// Checks the arguments in order and stops at the first error through ErrorExit.
InpMakerArguments ParseInpMakerArguments(int argc, char* argv[]);

// Position of the answer for species pair (s, t), s <= t, among the
// K(K+1)/2 pair answers asked in the order (0,0), (0,1), ..., (K-1,K-1).
std::size_t SpeciesPairIndex(int s, int t, int species);

// The inpmaker program; returns its exit status.
int InpMakerMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
