#include "InpMaker.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "LineGrammar.h"
#include "StandardOutput.h"
#include "StructureFile.h"
#include "ToolExit.h"

namespace melliflux {

namespace {

const char* const kHelp[] = {
    "inpmaker filename kind_of_atoms forcefield amplitude sn gmax glimit nsaves natoms1 symbol1 ...",
    "forcefield = LennardJones:          sigma epsilon",
    "forcefield = CoulombLennardJones:   q sigma epsilon",
    "forcefield = Morse:                 power epsilon beta r0",
    "forcefield = CoulombBornMayer:      q B rho",
    "forcefield = CoulombMorseRepulsion: q D alpha rho C",
    "forcefield = Girifalco:             nC A B d",
    "forcefield = Dzugutov:              a alpha kF b sigma m rC V0",
    "forcefield = Gupta:                 A xi d p q",
    "forcefield = SuttonChen:            p q epsilon a c",
};

[[noreturn]] void ErrorExitFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ErrorExitFormatted(const char* format, ...) {
  char message[2048];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ErrorExit(message);
}

// Every writer stops at the first line that fails (a full disk): the rest
// would only be formatted in vain, N(N-1)/2 pair lines of them.
void WriteStartingStructure(const InpMakerArguments& a) {
  const std::string path = a.base + "i.xyz";
  const bool written = WriteFileReplacing(path, [&](std::FILE* f) {
    std::fprintf(f, "%d\nrandom guess\n", a.atoms);
    for (int s = 0; s < a.species; ++s) {
      for (int i = 0; i < a.atomCounts[s]; ++i) {
        // Three draws per atom, in the order z, y, x.
        const double z = rand_n0d5_p0d5() * a.amplitude;
        const double y = rand_n0d5_p0d5() * a.amplitude;
        const double x = rand_n0d5_p0d5() * a.amplitude;
        WriteAtomLine(f, a.symbols[s], x, y, z, 0);
        if (std::ferror(f) != 0) return false;
      }
    }
    return true;
  });
  if (!written) ErrorExitFormatted("Cannot write starting structure file \"%s\".", path.c_str());
}

void WriteInputFile(const InpMakerArguments& a) {
  const bool written = WriteFileReplacing(a.base + ".inp", [&](std::FILE* f) {
    std::fprintf(f, "%-30d# number of atoms\n", a.atoms);
    std::fprintf(f, "%-30s# initial guess file;  * - random guess\n", (a.base + "i.xyz").c_str());
    std::fprintf(f, "%-30s# force field types\n", a.forceField.c_str());
    std::fprintf(f, "%-30s# force field parametetrs\n", (a.base + ".par").c_str());
    std::fprintf(f, "%-30d# population size\n", a.populationSize);
    std::fprintf(f, "%-30d# maximal generations\n", a.maxGenerations);
    std::fprintf(f, "%-30d# scout limit\n", a.scoutLimit);
    std::fprintf(f, "%-30.8f# amplitude\n", a.amplitude);
    std::fprintf(f, "%-30s# save optimized configuration to .xyz and .gjf\n", a.base.c_str());
    std::fprintf(f, "%-30d# number of LMs to be saved\n", a.savedMinima);
    return true;
  });
  if (!written) ErrorExitFormatted("Cannot write input file \"%s.inp\".", a.base.c_str());
}

const ParameterLayout* FindLayout(const std::string& forceField) {
  for (const ParameterLayout& layout : ParameterLayouts()) {
    if (forceField == layout.forceField) return &layout;
  }
  return nullptr;
}

// Whether a prompt waits on its line for the answer: a message that follows
// starts on a line of its own.
bool promptOpen = false;

// Prompts and reads one answer line; false when standard input has ended.
bool Ask(const std::string& prompt, std::string& answer) {
  promptOpen = true;
  std::fputs(prompt.c_str(), stdout);
  std::fflush(stdout);
  return static_cast<bool>(std::getline(std::cin, answer));
}

std::string Prompt(const char* format, int s = 0, int t = 0) {
  char text[512];
  std::snprintf(text, sizeof text, format, s, t);
  return text;
}

// The answers of one question, asked in order: one for a global question,
// one per species, or one per species pair s <= t. False when standard input
// ended first.
bool AskQuestion(const Question& q, int species, std::vector<std::string>& answers) {
  std::string answer;
  switch (q.scope) {
    case QuestionScope::kGlobal:
      if (!Ask(q.prompt, answer)) return false;
      answers.push_back(answer);
      break;
    case QuestionScope::kPerSpecies:
      for (int s = 0; s < species; ++s) {
        if (!Ask(Prompt(q.prompt, s), answer)) return false;
        answers.push_back(answer);
      }
      break;
    case QuestionScope::kPerSpeciesPair:
      for (int s = 0; s < species; ++s) {
        for (int t = s; t < species; ++t) {
          if (!Ask(Prompt(q.prompt, s, t), answer)) return false;
          answers.push_back(answer);
        }
      }
      break;
  }
  return true;
}

// False at the first line that cannot be written.
bool WriteRepeated(std::FILE* f, const std::string& line, long long times) {
  // fwrite: an answer is written byte for byte, whatever it holds.
  for (long long k = 0; k < times; ++k) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    if (std::ferror(f) != 0) return false;
  }
  return true;
}

// Expands the answers of one question to the lines of the parameter file;
// false at the first line that cannot be written.
bool WriteExpanded(std::FILE* f, const Question& q, const InpMakerArguments& a,
                   const std::vector<std::string>& answers) {
  switch (q.scope) {
    case QuestionScope::kGlobal:
      return WriteRepeated(f, answers[0], 1);
    case QuestionScope::kPerSpecies:
      for (int s = 0; s < a.species; ++s) {
        if (!WriteRepeated(f, answers[s], a.atomCounts[s])) return false;
      }
      return true;
    case QuestionScope::kPerSpeciesPair:
      // Pairs (i, j), i < j, in the order (1,2), (1,3), ..., (2,3), ...: for
      // atom i of species s the partners run through the rest of species s,
      // then through every later species whole.
      for (int s = 0; s < a.species; ++s) {
        for (int i = 0; i < a.atomCounts[s]; ++i) {
          if (!WriteRepeated(f, answers[SpeciesPairIndex(s, s, a.species)],
                             a.atomCounts[s] - i - 1)) {
            return false;
          }
          for (int t = s + 1; t < a.species; ++t) {
            if (!WriteRepeated(f, answers[SpeciesPairIndex(s, t, a.species)], a.atomCounts[t])) {
              return false;
            }
          }
        }
      }
      return true;
  }
  return true;
}

void WriteParameterFile(const InpMakerArguments& a) {
  const ParameterLayout* layout = FindLayout(a.forceField);
  // The answers are all gathered before anything is written; the file only
  // replaces an earlier one once it is complete, so input that ends early
  // leaves no half-written file.
  bool inputEnded = false;
  const bool written = WriteFileReplacing(a.base + ".par", [&](std::FILE* f) {
    std::vector<std::vector<std::string>> answers;
    if (layout != nullptr) {
      for (const Question& q : layout->questions) {
        answers.emplace_back();
        if (!AskQuestion(q, a.species, answers.back())) {
          inputEnded = true;
          return false;
        }
      }
    }
    std::fprintf(f, "%d\n", a.atoms);
    if (layout != nullptr) {
      for (std::size_t k = 0; k < layout->questions.size(); ++k) {
        if (!WriteExpanded(f, layout->questions[k], a, answers[k])) return false;
      }
    } else if (a.forceField == "ExternalProgram") {
      std::fputs(ExternalProgramTemplate(), f);
    } else {
      std::fprintf(f, "Unknown force field: %s\n", a.forceField.c_str());
    }
    return true;
  });
  if (!written && promptOpen) std::printf("\n");
  if (inputEnded) ErrorExit("Standard input ended before all questions were answered.");
  if (!written) ErrorExitFormatted("Cannot write parameter file \"%s.par\".", a.base.c_str());
}

}  // namespace

const std::vector<ParameterLayout>& ParameterLayouts() {
  using S = QuestionScope;
  static const std::vector<ParameterLayout> layouts = {
      {"LennardJones", {{S::kPerSpecies, "Parameters for atom %d: sigma epsilon > "}}},
      {"CoulombLennardJones", {{S::kPerSpecies, "Parameters for atom %d: q sigma epsilon > "}}},
      {"Morse",
       {{S::kGlobal, "power > "},
        {S::kPerSpeciesPair, "Parameters for atom-pair %d-%d: epsilon beta r0 > "}}},
      {"CoulombBornMayer",
       {{S::kPerSpecies, "Parameters for atom %d: q > "},
        {S::kPerSpeciesPair, "Parameters for atom-pair %d-%d: B rho > "}}},
      {"CoulombMorseRepulsion",
       {{S::kPerSpecies, "Parameters for atom %d: q > "},
        {S::kPerSpeciesPair, "Parameters for atom-pair %d-%d: D alpha rho C > "}}},
      {"Girifalco", {{S::kGlobal, "Parameters: nC A B d > "}}},
      {"Dzugutov", {{S::kGlobal, "Parameters: a alpha kF b sigma m rC V0 > "}}},
      {"Gupta", {{S::kPerSpeciesPair, "Parameters for atom-pair %d-%d: A xi d p q > "}}},
      {"SuttonChen",
       {{S::kGlobal, "p q > "},
        {S::kPerSpeciesPair, "Parameters for atom-pair %d-%d: epsilon a c > "}}},
  };
  return layouts;
}

const char* ExternalProgramTemplate() {
  return "optimization cmd here\n>>>>\nenergy cmd here\n>>>>\n";
}

void PrintHelp() {
  for (const char* line : kHelp) std::printf("%s\n", line);
}

void ErrorExit(const char* message) {
  if (message != nullptr) std::printf("Error: %s\n\n", message);
  PrintHelp();
  ToolExit("%s", "");
}

double rand_n0d5_p0d5() {
  return (std::rand() % 2147483647) / 2147483647.0 - 0.5;
}

std::size_t SpeciesPairIndex(int s, int t, int species) {
  const std::size_t a = static_cast<std::size_t>(s);
  return a * (2 * static_cast<std::size_t>(species) - a + 1) / 2 + static_cast<std::size_t>(t - s);
}

InpMakerArguments ParseInpMakerArguments(int argc, char* argv[]) {
  if (argc - 1 < 8) ErrorExit();
  InpMakerArguments a;
  a.base = argv[1];
  if (!MatchInteger(argv[2], a.species)) ErrorExit("An integer is needed for \"kind_of_atoms\".");
  // Wide: a huge K must not wrap around into a matching count.
  const long long needed = 2LL * a.species + 9;
  if (needed != argc) {
    ErrorExitFormatted("%lld arguments are needed but you provided %d.", needed, argc);
  }
  a.forceField = argv[3];
  // inf and nan are no amplitude: they would fill the structure with them.
  if (!MatchReal(argv[4], a.amplitude) || !std::isfinite(a.amplitude)) {
    ErrorExit("A real number is needed for \"amplitude\".");
  }
  if (!MatchInteger(argv[5], a.populationSize)) ErrorExit("An integer is needed for \"sn\".");
  if (!MatchInteger(argv[6], a.maxGenerations)) ErrorExit("An integer is needed for \"gmax\".");
  if (!MatchInteger(argv[7], a.scoutLimit)) ErrorExit("An integer is needed for \"glimit\".");
  if (!MatchInteger(argv[8], a.savedMinima)) ErrorExit("An integer is needed for \"nsaves\".");
  for (int s = 0; s < a.species; ++s) {
    int count = 0;
    if (!MatchInteger(argv[9 + 2 * s], count)) ErrorExit("An integer is needed for \"natoms\".");
    // A species without atoms, or a negative count, would write files whose
    // counts contradict their lines; a sum beyond int would wrap.
    if (count < 1) ErrorExit("A positive integer is needed for \"natoms\".");
    // More atoms than atomopt takes would only fill the disk with files it refuses.
    if (count > kMaxAtoms - a.atoms) {
      ErrorExitFormatted("The total number of atoms exceeds %d.", kMaxAtoms);
    }
    // atomopt reads a symbol of letters only: "C60" would make the starting
    // structure unreadable.
    const std::string symbol = argv[10 + 2 * s];
    for (const char c : symbol) {
      if (!std::isalpha(static_cast<unsigned char>(c))) {
        ErrorExit("A symbol of letters only is needed for \"symbol\".");
      }
    }
    a.atomCounts.push_back(count);
    a.symbols.push_back(symbol);
    a.atoms += count;
  }
  return a;
}

int InpMakerMain(int argc, char* argv[]) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const InpMakerArguments a = ParseInpMakerArguments(argc, argv);
  WriteStartingStructure(a);
  WriteInputFile(a);
  WriteParameterFile(a);
  std::printf("\n");
  return StandardOutput::Finish(0, 255);
}

}  // namespace melliflux
