#include "TextFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

TEST(TextFile, SplitsAtLineFeedsAndKeepsCarriageReturns) {
  EXPECT_EQ(SplitLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitLines("a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\n\nb"), (std::vector<std::string>{"a\r", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextFile, MissingLinesReadAsEmpty) {
  TextFile file("one\ntwo\n");
  EXPECT_EQ(file.Next(), "one");
  EXPECT_EQ(file.Next(), "two");
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.Next(), "");
  EXPECT_EQ(file.Next(), "");
}

TEST(TextFile, OpenReadsWholeFile) {
  test::TempDir dir;
  const std::string path = dir.Write("f.txt", "x\ny");
  TextFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(file.Open(dir.File("missing")));
  EXPECT_TRUE(file.AtEnd());
}

}  // namespace
}  // namespace melliflux
