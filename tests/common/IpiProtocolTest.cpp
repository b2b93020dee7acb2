// The driver's side of the i-PI protocol against scripted clients: the
// conversation of one evaluation, what it sends, and every reply it must
// refuse without reading past what was due.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "IpiProtocol.h"

namespace melliflux {
namespace {

// A client's replies as bytes.
struct Reply {
  std::string bytes;
  // Returning the reply itself lets a conversation be written as one chain. The word comes out
  // padded to twelve bytes, so garbled words have to go through Raw.
  Reply& Word(const char* w) {
    bytes += ipi::Word(w);
    return *this;
  }
  // Four bytes in the machine's own byte order, with no conversion.
  Reply& Int(std::int32_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  // Only the eight bytes of each value are appended, never a count. Where the protocol wants a
  // count, the caller adds it with Int.
  Reply& Doubles(const std::vector<double>& v) {
    bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
    return *this;
  }
  Reply& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
};

const std::vector<double> kPositions = {0, 0, 0, 1.5, 0, 0};  // two atoms, Bohr
const std::vector<double> kForces = {0.25, 0, 0, -0.25, 0, 0};
const std::vector<double> kVirial(9, 0.0);

// FORCEREADY for the two atoms with energy e, forces f, the atom count and
// the extra string given.
Reply ForceReady(double e, std::vector<double> f = kForces, std::int32_t atoms = 2,
                 std::int32_t extraLength = 0, const std::string& extra = "") {
  Reply r;
  // The order of the fields is the wire format: 12 bytes of word, 8 of energy, 4 of count, 48 of
  // forces, 72 of virial and 4 of extra length, so 148 bytes before the extra string. The extra
  // length is written as given and not taken from the string, which lets a case announce 10 bytes
  // and deliver 3.
  r.Word("FORCEREADY").Doubles({e}).Int(atoms).Doubles(f).Doubles(kVirial).Int(extraLength);
  r.Raw(extra);
  return r;
}

// What one conversation left behind: the results of the evaluation, the bytes the driver wrote,
// and how many scripted bytes it did not read.
struct Outcome {
  bool ok = false;
  double energy = 0.0;
  std::vector<double> forces;
  std::string problem;
  std::string sent;
  std::size_t unread = 0;
};

// Plays the client from memory. All replies are there from the start, so nothing checks that a
// reply waits for its request; the order of the requests is seen in the bytes sent.
Outcome Converse(const std::string& replies) {
  Outcome o;
  std::size_t at = 0;
  const ipi::ReadFn read = [&](void* b, std::size_t n) {
    // A read is served whole or not at all: when fewer bytes are left than asked for, it fails and
    // takes none, as if the client had hung up. The position therefore never passes the end, and
    // the unsigned difference cannot wrap.
    if (replies.size() - at < n) return false;
    std::memcpy(b, replies.data() + at, n);
    at += n;
    return true;
  };
  const ipi::WriteFn write = [&](const void* b, std::size_t n) {
    o.sent.append(static_cast<const char*>(b), n);
    // Writing never fails here, so a failed evaluation comes from the replies alone.
    return true;
  };
  o.ok = ipi::Evaluate(read, write, 200.0, kPositions, o.energy, o.forces, o.problem);
  o.unread = replies.size() - at;
  return o;
}

// Puts 24 bytes, the two status words, before the forces; the case cut in the forces counts from
// there.
std::string Normal(const Reply& forceReady) {
  return Reply().Word("READY").Word("HAVEDATA").bytes + forceReady.bytes;
}

TEST(IpiProtocol, WordsArePaddedToTwelveBytes) {
  EXPECT_EQ(ipi::Word("STATUS"), "STATUS      ");
  EXPECT_EQ(ipi::Word("FORCEREADY"), "FORCEREADY  ");
  EXPECT_EQ(ipi::Word("EXIT").size(), ipi::kWordLength);
}

TEST(IpiProtocol, OneEvaluationSendsStatusPositionsAndGetforce) {
  // The three bytes of the extra string have no place in the results, but they must be read all
  // the same, or unread would be 3.
  const Outcome o = Converse(Normal(ForceReady(-0.5, kForces, 2, 3, "abc")));
  ASSERT_TRUE(o.ok) << o.problem;
  EXPECT_EQ(o.energy, -0.5);
  EXPECT_EQ(o.forces, kForces);
  EXPECT_EQ(o.unread, 0u);

  // STATUS, POSDATA with the cubic cell, its inverse, the count and the
  // positions, STATUS, GETFORCE.
  std::string expected = ipi::Word("STATUS") + ipi::Word("POSDATA");
  const std::vector<double> cell = {200, 0, 0, 0, 200, 0, 0, 0, 200};
  // The inverse of 200 is 0.005. The comparison is byte by byte, so the driver's value has to be
  // the very same double.
  const std::vector<double> inverse = {0.005, 0, 0, 0, 0.005, 0, 0, 0, 0.005};
  expected += Reply().Doubles(cell).Doubles(inverse).Int(2).Doubles(kPositions).bytes;
  expected += ipi::Word("STATUS") + ipi::Word("GETFORCE");
  EXPECT_EQ(o.sent, expected);
}

TEST(IpiProtocol, AClientThatNeedsInitGetsBeadZeroAndAnEmptyString) {
  const Outcome o =
      Converse(Reply().Word("NEEDINIT").Word("READY").Word("HAVEDATA").bytes +
               ForceReady(1.0).bytes);
  ASSERT_TRUE(o.ok) << o.problem;
  // The two zeros after INIT are the bead index and the length of the string. Only this beginning
  // is compared, since the rest is the normal conversation.
  const std::string init =
      ipi::Word("STATUS") + ipi::Word("INIT") + Reply().Int(0).Int(0).bytes + ipi::Word("STATUS");
  EXPECT_EQ(o.sent.substr(0, init.size()), init);
}

// Every reply a driver must refuse; none may be read past what was due.
TEST(IpiProtocol, BadRepliesFailTheEvaluation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string replies;
    const char* problem;
  };
  // The garbage word has an explicit length of twelve, and its two unprintable bytes show as
  // question marks in the message. The cut in the forces keeps 24 + 12 + 8 + 4 bytes and then 20
  // of the 48 bytes of forces, which ends inside the third value.
  const std::vector<Case> cases = {
      {"nothing", "", "no reply to STATUS"},
      {"half a word", "REA", "no reply to STATUS"},
      {"data before positions", Reply().Word("HAVEDATA").bytes,
       "the reply \"HAVEDATA\" where READY was due"},
      {"garbage word", std::string("\x01\xff garbage!!", 12),
       "the reply \"?? garbage!!\" where READY was due"},
      {"lower case", Reply().Word("ready").bytes, "the reply \"ready\" where READY was due"},
      {"still ready after positions", Reply().Word("READY").Word("READY").bytes,
       "the reply \"READY\" where HAVEDATA was due"},
      {"hangs up after positions", Reply().Word("READY").bytes,
       "no reply where HAVEDATA was due"},
      {"needs init twice", Reply().Word("NEEDINIT").Word("NEEDINIT").bytes,
       "the reply \"NEEDINIT\" where READY was due"},
      {"no forces", Reply().Word("READY").Word("HAVEDATA").Word("HAVEDATA").bytes,
       "the reply \"HAVEDATA\" where FORCEREADY was due"},
      {"one atom too many", Normal(ForceReady(1.0, kForces, 3)), "FORCEREADY for 3 atoms, not 2"},
      {"negative count", Normal(ForceReady(1.0, kForces, -1)), "FORCEREADY for -1 atoms, not 2"},
      {"count at the 32-bit limit", Normal(ForceReady(1.0, kForces, 2147483647)),
       "FORCEREADY for 2147483647 atoms, not 2"},
      {"NaN energy", Normal(ForceReady(nan)), "FORCEREADY with values that are not finite"},
      {"infinite force", Normal(ForceReady(1.0, {0, 0, inf, 0, 0, 0})),
       "FORCEREADY with values that are not finite"},
      {"NaN force", Normal(ForceReady(1.0, {0, 0, 0, 0, nan, 0})),
       "FORCEREADY with values that are not finite"},
      {"cut in the forces", Normal(ForceReady(1.0)).substr(0, 24 + 12 + 8 + 4 + 20),
       "FORCEREADY ended early"},
      {"no extra length", Normal(ForceReady(1.0)).substr(0, Normal(ForceReady(1.0)).size() - 4),
       "FORCEREADY ended early"},
      {"negative extra length", Normal(ForceReady(1.0, kForces, 2, -5)),
       "FORCEREADY with an extra string of -5 bytes"},
      {"extra string beyond the limit", Normal(ForceReady(1.0, kForces, 2, ipi::kMaxExtra + 1)),
       "FORCEREADY with an extra string of 1048577 bytes"},
      {"extra string cut short", Normal(ForceReady(1.0, kForces, 2, 10, "abc")),
       "FORCEREADY ended early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Converse(c.replies);
    EXPECT_FALSE(o.ok);
    // The exact message is compared, so a reply refused for another reason than the intended one
    // also fails the test.
    EXPECT_EQ(o.problem, c.problem);
  }
}

TEST(IpiProtocol, ExitIsOneWord) {
  std::string sent;
  // Takes only a way to write: the driver waits for no answer to EXIT.
  EXPECT_TRUE(ipi::SendExit([&](const void* b, std::size_t n) {
    sent.append(static_cast<const char*>(b), n);
    return true;
  }));
  EXPECT_EQ(sent, "EXIT        ");
}

}  // namespace
}  // namespace melliflux
