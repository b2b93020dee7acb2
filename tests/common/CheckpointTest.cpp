#include "Checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckpointFields.h"
#include "CheckpointText.h"
#include "RunStatus.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::TempDir;

// A state with a value of every kind the format holds.
struct Sample {
  long long count = 0;
  std::vector<double> reals;
  std::vector<std::string> words;
  GeneratorStates generators;

  void Write(CheckpointWriter& w) const {
    w.Key("count");
    w.Int(count);
    w.Key("reals");
    w.Int(static_cast<long long>(reals.size()));
    w.Reals(reals);
    w.Key("words");
    w.Int(static_cast<long long>(words.size()));
    for (const std::string& s : words) w.Word(s);
    FieldWriter f(w, Version());
    Checkpoint::VisitGenerators(generators, f);
  }
  void Read(CheckpointReader& r) {
    r.Key("count");
    count = r.Int(std::numeric_limits<long long>::min() + 1, std::numeric_limits<long long>::max());
    r.Key("reals");
    reals.resize(static_cast<std::size_t>(r.Count(0, 1000)));
    r.Reals(reals.data(), reals.size());
    r.Key("words");
    words.resize(static_cast<std::size_t>(r.Count(0, 1000)));
    for (std::string& s : words) s = r.Word();
    FieldReader f(r);
    Checkpoint::VisitGenerators(generators, f);
    r.End();
  }
  int Version() const { return 1; }
};

Sample MakeSample() {
  Sample s;
  s.count = -9223372036854775807LL;
  s.reals = {0.0,
             -0.0,
             1.0 / 3.0,
             -2.5e-310,  // subnormal
             std::numeric_limits<double>::max(),
             std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN()};
  s.words = {"", "Ar", "tip4p.xyz", "q"};
  seedgenerators(42u);
  for (int k = 0; k < 30000; ++k) rand01();
  platformrand();
  SaveGenerators(s.generators);
  return s;
}

std::string Format(const Sample& s, const char* program = "atomopt") {
  return test::CheckpointText(s, program);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Checkpoint, EveryValueComesBackExactly) {
  TempDir dir;
  const Sample written = MakeSample();
  const std::string text = Format(written);
  EXPECT_EQ(text.rfind("Melliflux checkpoint 1 atomopt\ncount ", 0), 0u) << text.substr(0, 80);
  const std::string path = dir.Write("run.checkpoint", text);

  CheckpointReader reader(path, "atomopt");
  Sample read;
  read.Read(reader);
  EXPECT_EQ(read.count, written.count);
  ASSERT_EQ(read.reals.size(), written.reals.size());
  for (std::size_t k = 0; k < read.reals.size(); ++k) {
    EXPECT_TRUE(SameBits(read.reals[k], written.reals[k])) << k;
  }
  EXPECT_EQ(read.words, written.words);

  // The generators go on with the very numbers the saved ones would give.
  RestoreGenerators(written.generators);
  std::vector<double> expected;
  for (int k = 0; k < 25000; ++k) expected.push_back(rand01());
  const int expectedInt = platformrand();
  RestoreGenerators(read.generators);
  for (int k = 0; k < 25000; ++k) ASSERT_EQ(rand01(), expected[k]) << k;
  EXPECT_EQ(platformrand(), expectedInt);
}

// Words a checkpoint holds come from input files and users: every byte
// must come back, blanks and control characters included.
TEST(Checkpoint, EveryWordComesBackAsItWas) {
  TempDir dir;
  Sample written = MakeSample();
  written.words = {"",
                   "Ar",
                   "cube 2 2 3",
                   "plane 3 4",
                   " ",
                   "  lead and trail  ",
                   "tab\tbetween",
                   "line\nbreak",
                   "crlf\r\n",
                   "|",
                   "a|b",
                   "%",
                   "%41",
                   "100% 2",
                   "\x01\x02\x1f",
                   "del\x7f",
                   std::string("nul\0inside", 11),
                   "\xc3\xa9t\xc3\xa9 \xe2\x80\x94",
                   "\xff\xfe\x80",
                   "incremental seed file.xyz"};
  const std::string text = Format(written);
  // A word without blank or control character is written as it was
  // written before; the file stays text, one line per key.
  const std::size_t words = text.find("\nwords ");
  const std::string line = text.substr(words + 1, text.find('\n', words + 1) - words - 1);
  EXPECT_EQ(line.find("words 20 | |Ar %cube%202%202%203 "), 0u) << line;
  EXPECT_NE(line.find(" || |a|b |% |%41 %100%25%202 "), std::string::npos) << line;
  for (const char c : line) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE((byte > 0x20 && byte != 0x7f) || c == ' ') << static_cast<int>(byte);
  }

  const std::string path = dir.Write("run.checkpoint", text);
  CheckpointReader reader(path, "atomopt");
  Sample read;
  read.Read(reader);
  EXPECT_EQ(read.words, written.words);
}

// The header, the fields and the end line with its checksum, as written.
std::string Whole(const std::string& fields) {
  const std::string text = "Melliflux checkpoint 1 atomopt" + fields + "\n";
  char end[32];
  std::snprintf(end, sizeof end, "end %016llx\n",
                static_cast<unsigned long long>(Fingerprint(text)));
  return text + end;
}

TEST(Checkpoint, WordsOfTheEarlierWriterAndBrokenEscapes) {
  // The earlier writer put every word as '|' and its text; such a file
  // reads as it did, a '%' in a word included.
  TempDir dir;
  const std::string fields = "\ncount 3\nreals 0\nwords 3 |Ar |50%25 |";
  Sample s = MakeSample();
  const std::string sample = Format(s);
  const std::string generatorLines =
      sample.substr(sample.find("\nplatform "), sample.rfind("\nend ") - sample.find("\nplatform "));
  const std::string path = dir.Write("old.checkpoint", Whole(fields + generatorLines));
  CheckpointReader reader(path, "atomopt");
  Sample read;
  read.Read(reader);
  EXPECT_EQ(read.words, (std::vector<std::string>{"Ar", "50%25", ""}));

  // An escape cut short or not in lowercase hexadecimal, a raw control
  // character or an unknown mark is no word.
  for (const char* word : {"%%4", "%%zz", "%%4G", "%%A0", "%a%", "%a%2", "%a\x01", "a%", "&x"}) {
    SCOPED_TRACE(word);
    const std::string bad =
        dir.Write("bad.checkpoint", Whole("\ncount 3\nreals 0\nwords 1 " + std::string(word) +
                                          generatorLines));
    EXPECT_ERROR_EXIT(
        {
          CheckpointReader r(bad, "atomopt");
          Sample t;
          t.Read(r);
        },
        "Error occurs: The checkpoint file \\[ " + bad + " \\] is cut off or damaged\\.");
  }
}

TEST(Checkpoint, AFileThatIsNotWholeOrNotOursIsRefusedByName) {
  TempDir dir;
  const std::string good = Format(MakeSample());
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  std::string newer = good;
  newer.replace(0, 22, "Melliflux checkpoint 2");
  const std::string path = dir.File("c");
  const std::string damaged = "The checkpoint file \\[ " + path + " \\] is cut off or damaged\\.";
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {good.substr(0, good.size() - 1), damaged},
      {good.substr(0, good.size() / 3), damaged},
      {good.substr(0, 40), damaged},
      {"", "The file \\[ " + path + " \\] is not a checkpoint of Melliflux\\."},
      {"10\nEnergy = 1.0\n", "The file \\[ " + path + " \\] is not a checkpoint of Melliflux\\."},
      {flipped, damaged},
      {newer, "The checkpoint file \\[ " + path +
                  " \\] has format version 2; this program reads version 1\\."},
      {Format(MakeSample(), "rigidopt"),
       "The checkpoint file \\[ " + path + " \\] was written by rigidopt, not by atomopt\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    test::WriteFile(path, c.text);
    EXPECT_ERROR_EXIT(CheckpointReader(path, "atomopt"), "Error occurs: " + c.message);
  }
  EXPECT_ERROR_EXIT(CheckpointReader(dir.File("none"), "atomopt"),
                    "Error occurs: Cannot find the checkpoint file \\[ " + dir.File("none") +
                        " \\] to continue the run: there is nothing to continue; start the "
                        "run without --continue\\.");
  EXPECT_ERROR_EXIT(CheckpointReader(dir.Path(), "atomopt"),
                    "Error occurs: Cannot open the checkpoint file \\[ " + dir.Path() +
                        " \\] to continue the run\\.");
}

TEST(Checkpoint, ValuesOutOfTheirRangeMakeTheFileDamaged) {
  // A whole file (its checksum right) whose values do not fit what the reader
  // asks for: a count beyond its bound, a word where a number stands.
  TempDir dir;
  Sample s = MakeSample();
  s.reals.assign(1001, 1.0);
  const std::string path = dir.Write("c", Format(s));
  EXPECT_ERROR_EXIT(
      {
        CheckpointReader r(path, "atomopt");
        Sample read;
        read.Read(r);
      },
      "Error occurs: The checkpoint file \\[ " + path + " \\] is cut off or damaged\\.");
}

// The run's checkpoint: written at most once per interval, always when final,
// and by the error exit from the last state handed over.
struct Counter {
  int generation = 0;
  void Write(CheckpointWriter& w) const {
    w.Key("generation");
    w.Int(generation);
  }
  std::string Progress() const { return "generation " + std::to_string(generation); }
  int Version() const { return 1; }
};

int WrittenGeneration(const std::string& path) {
  CheckpointReader r(path, "test");
  r.Key("generation");
  return r.Count(0, 1000000);
}

void Publish(int generation, bool final = false) {
  Checkpoint::Publish<Counter>([generation](Counter& c) { c.generation = generation; }, final);
}

TEST(Checkpoint, TheFileFollowsTheIntervalTheEndAndTheErrorExit) {
  TempDir dir;
  const std::string path = dir.File("run.checkpoint");
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        Checkpoint::Configure(path, "test", 3600.0);
        Publish(1);
        Publish(2);
        if (test::FileExists(path)) std::_Exit(10);  // the interval has not passed
        Publish(3, true);
        if (WrittenGeneration(path) != 3) std::_Exit(11);
        Publish(4);
        Publish(5);
        RunStatus::ErrorTermination("stop");
      },
      ::testing::ExitedWithCode(1), "Error occurs: stop");
  // The error exit kept the state of generation 5, and nothing half-written.
  EXPECT_EQ(WrittenGeneration(path), 5);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"run.checkpoint"});

  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        Checkpoint::Configure(path, "test", 0.0);
        Publish(7);
        if (WrittenGeneration(path) != 7) std::_Exit(12);  // every generation
        Publish(8);
        if (WrittenGeneration(path) != 8) std::_Exit(13);
        BlockTermSignal(SIGHUP);
      },
      ::testing::ExitedWithCode(1), "Error occurs: Recieve signal: SIGHUP: Hangup \\(Value: 1\\)\\.");
  EXPECT_EQ(WrittenGeneration(path), 8);
}

// A link planted under a temporary name of the checkpoint (by another
// user, in a shared directory) is removed and replaced: neither the write
// of the search nor that of the error exit reaches the file it names.
TEST(Checkpoint, ALinkAtATemporaryNameIsReplacedNotFollowed) {
  TempDir dir;
  const std::string path = dir.File("run.checkpoint");
  const std::string victim = dir.Write("victim", "precious\n");
  // The child of the death test sets the links up once more.
  ::unlink((path + ".part").c_str());
  ::unlink((path + ".exit.part").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".part").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("planted").c_str(), (path + ".exit.part").c_str()), 0);
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        Checkpoint::Configure(path, "test", 3600.0);
        Publish(1, true);
        if (WrittenGeneration(path) != 1) std::_Exit(10);
        if (test::ReadFile(victim) != "precious\n") std::_Exit(11);
        Publish(2);
        RunStatus::ErrorTermination("stop");
      },
      ::testing::ExitedWithCode(1), "Error occurs: stop");
  EXPECT_EQ(test::ReadFile(victim), "precious\n");
  EXPECT_FALSE(test::FileExists(dir.File("planted")));
  EXPECT_EQ(WrittenGeneration(path), 2);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"run.checkpoint", "victim"}));
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(Checkpoint, ARunWithoutAStateHandedOverWritesNoFile) {
  TempDir dir;
  const std::string path = dir.File("run.checkpoint");
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        Checkpoint::Configure(path, "test", 0.0);
        RunStatus::ErrorTermination("early");
      },
      ::testing::ExitedWithCode(1), "Error occurs: early");
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace melliflux
