#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The code under test runs OpenMP threads; fork-only death tests are unsafe then.
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  // Every temporary directory of this run lives below one root that this
  // process removes at the end: death-test children end without running
  // destructors, and their directories would stay behind otherwise.
  std::string root;
  if (std::getenv("MELLIFLUX_TEST_TMPROOT") == nullptr) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/melliflux-tests-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
      root = buffer.data();
      ::setenv("MELLIFLUX_TEST_TMPROOT", root.c_str(), 1);
    }
  }
  const int status = RUN_ALL_TESTS();
  if (!root.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  return status;
}
