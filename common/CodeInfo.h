#ifndef MELLIFLUX_COMMON_CODEINFO_H
#define MELLIFLUX_COMMON_CODEINFO_H

#include <string>
#include <vector>

namespace melliflux {

struct Author {
  std::string name;
  std::string affiliation;
  std::string contribution;
};

struct CompilingInfo {
  std::string compiler;
  std::string options;
  std::string user;
  std::string date;
  std::string host;
  std::string platform;
};

// The identity banner that every optimizer prints first.
class CodeInfo {
 public:
  static std::string GetName();
  static std::string GetFlag();
  static int GetMajorVersion();
  static int GetMinorVersion();
  static std::vector<Author> GetAuthors();
  static CompilingInfo GetCompilerinfo();

  // The lines of the citation block; atomopt and isomerscan keep the default
  // single reference, rigidopt sets its two before the run starts.
  static void SetCitation(const std::vector<std::string>& lines);
  static std::vector<std::string> RigidCitation();

  static void PrintCodeLogo();
  static void PrintCodeVersion();
  static void PrintCodeAuthors();
  static void PrintPrologue();
  static void PrintCodeInfo();

 private:
  static const std::string name;
  static const std::string flag;
  static const int majorversion = 1;
  static const int minorversion = 3;
  static const std::vector<Author> authors;
  static const CompilingInfo compilerinfo;
  static std::vector<std::string> citation;
};

}  // namespace melliflux

#endif
