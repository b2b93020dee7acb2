/*
 * Holds the program's identity as static data and prints it to standard output as a banner: logo,
 * version and build details, contributors, then contact and citation. The getters hand out copies.
 * Only the citation can change: it starts as a single reference, and SetCitation replaces it for
 * later PrintPrologue calls, so a program with other references must set them before it prints.
 */
#include "CodeInfo.h"

#include <cstdio>

#include "BuildInfo.h"
#include "LogMarkers.h"

namespace melliflux {

const std::string CodeInfo::name = LogMarkers::kSuiteName;
const std::string CodeInfo::flag = "official version";
const std::vector<Author> CodeInfo::authors = {
    {"The Melliflux developers", "Melliflux project", "Design and coding."}};
// Filled by position, in the order of CompilingInfo's members: compiler, options, user, date,
// host, platform. All are strings, so a swapped pair would still compile and show only as wrong
// lines in the version block.
const CompilingInfo CodeInfo::compilerinfo = {MELLIFLUX_BUILD_COMPILER, MELLIFLUX_BUILD_OPTIONS,
                                              MELLIFLUX_BUILD_USER,     MELLIFLUX_BUILD_DATE,
                                              MELLIFLUX_BUILD_HOST,     "LINUX/UNIX"};
// The version in this text is typed out, as in RigidCitation, and does not follow majorversion and
// minorversion: change them together.
std::vector<std::string> CodeInfo::citation = {
    "Melliflux 1.3: global optimization of atomic and molecular clusters by the",
    "artificial bee colony algorithm. Computer program, the Melliflux project."};

std::string CodeInfo::GetName() { return name; }
std::string CodeInfo::GetFlag() { return flag; }
// Both version numbers have just their in-class initializers, so read them by value; binding a
// reference to one would need a definition here.
int CodeInfo::GetMajorVersion() { return majorversion; }
int CodeInfo::GetMinorVersion() { return minorversion; }
std::vector<Author> CodeInfo::GetAuthors() { return authors; }
CompilingInfo CodeInfo::GetCompilerinfo() { return compilerinfo; }

void CodeInfo::SetCitation(const std::vector<std::string>& lines) { citation = lines; }

// Returns the lines without installing them; they are printed only once the caller passes them to
// SetCitation.
std::vector<std::string> CodeInfo::RigidCitation() {
  return {"[1] Melliflux 1.3: global optimization of atomic and molecular clusters by the",
          "    artificial bee colony algorithm. Computer program, the Melliflux project.",
          "[2] Melliflux rigidopt: artificial bee colony search for clusters of rigid",
          "    molecules. Computer program, part of Melliflux 1.3, the Melliflux project."};
}

// Each doubled backslash prints as one, so the right border lines up in the output though not in
// the source.
void CodeInfo::PrintCodeLogo() {
  std::printf("    * * * * * * * * * * * * * * * * * * * * *\n");
  std::printf("    *       __            __                *\n");
  std::printf("    * |\\/| |__ |   |   | |__ |   |  | \\  /  *\n");
  std::printf("    * |  | |   |   |   | |   |   |  |  ><   *\n");
  std::printf("    * |  | |__ |__ |__ | |   |__ |__| /  \\  *\n");
  std::printf("    *                \\\\ //                  *\n");
  std::printf("    *               ( o o )  bzz ...        *\n");
  std::printf("    *                                       *\n");
  std::printf("    * * * * * * * * * * * * * * * * * * * * *\n");
}

void CodeInfo::PrintCodeVersion() {
  std::printf("%s %u.%u\n", name.c_str(), majorversion, minorversion);
  std::printf("Specific flag:  %s\n", flag.c_str());
  std::printf("Platform:       %s\n", compilerinfo.platform.c_str());
  std::printf("Compiled by:    %s@%s\n", compilerinfo.user.c_str(), compilerinfo.host.c_str());
  std::printf("Compiling date: %s\n", compilerinfo.date.c_str());
  std::printf("C++ compiler:   %s\n", compilerinfo.compiler.c_str());
  std::printf("C++ options:    %s\n", compilerinfo.options.c_str());
}

void CodeInfo::PrintCodeAuthors() {
  std::printf("Contributors:\n");
  for (const Author& a : authors) {
    std::printf("%s(%s): %s\n", a.name.c_str(), a.affiliation.c_str(), a.contribution.c_str());
  }
}

void CodeInfo::PrintPrologue() {
  std::printf("For any suggestions, comments, and questions on the theory and\n");
  std::printf("implementation of %s, please feel free to contact:\n", name.c_str());
  std::printf("\n");
  std::printf("The Melliflux developers, through the issue tracker of the Melliflux project\n");
  std::printf("\n");
  std::printf("If you used this program in your work, please cite this reference:\n");
  std::printf("\n");
  // With an empty citation the request above stands with nothing under it.
  for (const std::string& line : citation) std::printf("%s\n", line.c_str());
}

void CodeInfo::PrintCodeInfo() {
  PrintCodeLogo();
  std::printf("\n");
  PrintCodeVersion();
  std::printf("\n");
  PrintCodeAuthors();
  std::printf("\n");
  PrintPrologue();
}

}  // namespace melliflux
