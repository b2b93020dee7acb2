#include "TransientFiles.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "RunStatus.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

// The error exit removes what is registered and nothing else: files before
// directories (a directory is removed once its registered files are gone,
// and only when nothing else is in it), never what was forgotten.
TEST(TransientFilesDeathTest, TheErrorExitRemovesWhatIsRegistered) {
  test::TempDir dir;
  // The death test's child repeats these lines and finds them done.
  for (const char* name : {"empty-LM", "filled-LM", "kept-LM"}) {
    std::filesystem::create_directory(dir.File(name));
  }
  dir.Write("run-1.xyz", "in");
  dir.Write("run-1.out", "out");
  dir.Write("kept-LM/0.xyz", "result");
  dir.Write("filled-LM/0.xyz.part", "half");
  dir.Write("other.txt", "not the run's");
  const std::string tooLong = std::string(TransientFiles::kMaxPath, 'x');
  EXPECT_ERROR_EXIT(
      {
        TransientFiles::AddEmptyDirectory(dir.File("empty-LM"));
        TransientFiles::AddEmptyDirectory(dir.File("filled-LM"));
        TransientFiles::AddEmptyDirectory(dir.File("kept-LM"));
        TransientFiles::Add(dir.File("run-1.xyz"));
        TransientFiles::Add(dir.File("run-1.out"));
        TransientFiles::Add(dir.File("filled-LM/0.xyz.part"));
        TransientFiles::Add(dir.File("never-made.txt"));
        TransientFiles::Add(tooLong);
        TransientFiles::Forget(dir.File("run-1.out"));  // kept for inspection
        TransientFiles::Forget(dir.File("not-registered"));
        RunStatus::ErrorTermination("stop");
      },
      "Error occurs: stop");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"kept-LM", "other.txt", "run-1.out"}));
  EXPECT_TRUE(test::FileExists(dir.File("kept-LM/0.xyz")));
}

}  // namespace
}  // namespace melliflux
