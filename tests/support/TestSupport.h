#ifndef MELLIFLUX_TESTS_TESTSUPPORT_H
#define MELLIFLUX_TESTS_TESTSUPPORT_H

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux::test {

// A fresh temporary directory, removed with its contents when the object
// goes. Death tests share it: the child that runs the statement finds the
// directory (and the files) of the parent, and leaves it to the parent.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path of name inside the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes text to name inside the directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;
  // The names of the entries in the directory.
  std::set<std::string> Entries() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// The lines of text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace melliflux::test

// Runs statement in a child and expects it to end the run through the error
// exit: exit status 1 and the error block's "Error occurs: " line matching
// the regular expression. The optimizers print to standard output, so the
// child sends it to standard error, where death tests look.
#define EXPECT_ERROR_EXIT(statement, regex)                                   \
  EXPECT_EXIT(                                                                \
      {                                                                       \
        ::dup2(2, 1);                                                         \
        statement;                                                            \
      },                                                                      \
      ::testing::ExitedWithCode(1), regex)

#endif
