/*
 * Gives tests their temporary directories and small file helpers. TempDir takes its place below
 * the root named in MELLIFLUX_TEST_TMPROOT and derives its name from the running test, or falls
 * back to a unique mkdtemp directory when there is no root or no current test. Static variables
 * count the directories of a test, so a death-test child that repeats the body in the same order
 * computes the same paths. Only the parent clears and removes them.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace melliflux::test {

namespace {

std::string MakeUniqueDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/melliflux-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return buffer.data();
}

// GoogleTest sets this internal flag on the command line of the child it starts for a "threadsafe"
// death test; in the parent it is empty.
bool InDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

}  // namespace

TempDir::TempDir() {
  const char* root = std::getenv("MELLIFLUX_TEST_TMPROOT");
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (root == nullptr || *root == '\0' || info == nullptr) {
    path_ = MakeUniqueDir();
    return;
  }
  // Named after the test and the order of creation within it: the child
  // that runs a death test repeats the test body and so arrives at the
  // parent's directory, with the parent's files and paths.
  static std::string lastTest;
  static int sequence = 0;
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  // The first TempDir of a test ends in "-0", the next in "-1"; a change of test name starts again
  // at 0.
  sequence = test == lastTest ? sequence + 1 : 0;
  lastTest = test;
  std::string name = test + "-" + std::to_string(sequence);
  for (char& c : name) {
    // Names of parameterized tests contain slashes, which would otherwise make nested directories.
    if (c == '/') c = '_';
  }
  path_ = std::string(root) + "/" + name;
  // Leftovers under this name are cleared for a fresh start, but not by the child, which would
  // delete the files its parent has just written.
  if (!InDeathTestChild()) std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  if (InDeathTestChild()) return;  // the parent's directory
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  const std::string path = File(name);
  WriteFile(path, text);
  return path;
}

std::set<std::string> TempDir::Entries() const {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers that must tell the two apart
  // need FileExists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A last line without a line feed counts, and a closing line feed adds no empty line: "a\nb" and
  // "a\nb\n" both give two lines.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace melliflux::test
