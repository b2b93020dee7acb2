#include "TextFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

TEST(TextFile, WhatIsNoReadableFileGivesFalseAndNeverThrows) {
  // A directory, a device and a missing file: each is "cannot be read", and
  // the reader leaves nothing behind. Root reads files of any mode, so these
  // are the cases that hold for every user.
  test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0775), 0);
  for (const std::string& path : {dir.File("sub"), dir.Path(), std::string("/dev/zero"),
                                  dir.File("missing"), std::string("")}) {
    SCOPED_TRACE(path);
    std::string text = "stale";
    EXPECT_FALSE(ReadWholeFile(path, text));
    EXPECT_EQ(text, "");
    TextFile file("stale\n");
    EXPECT_FALSE(file.Open(path));
    EXPECT_TRUE(file.AtEnd());
  }
}

TEST(TextFile, PipeWithoutWriterReadsAsEmptyInsteadOfWaiting) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo");
  // All in a child with an alarm, so that a reader that waits fails the
  // test instead of hanging it.
  EXPECT_EXIT(
      {
        ::alarm(20);
        std::string text = "stale";
        const bool made = ::mkfifo(fifo.c_str(), 0644) == 0 || errno == EEXIST;
        std::exit(made && ReadWholeFile(fifo, text) && text.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace melliflux
