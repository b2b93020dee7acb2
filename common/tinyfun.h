#ifndef MELLIFLUX_COMMON_TINYFUN_H
#define MELLIFLUX_COMMON_TINYFUN_H

#include <cstdint>
#include <string>

namespace melliflux {

// The real-number engine of the suite: Boost's lagged_fibonacci19937 (lags
// 19937 and 9842, 48-bit resolution), the same sequence for the same seed,
// with its state in the open so that a checkpoint can keep it and a
// continued run can go on with the very next number.
class LaggedFibonacci19937 {
 public:
  static constexpr unsigned kLongLag = 19937;
  static constexpr unsigned kShortLag = 9842;
  static constexpr double kModulus = 281474976710656.0;  // 2^48: every value is k / 2^48

  explicit LaggedFibonacci19937(std::uint32_t value = 331u) { seed(value); }
  // Boost's seeding through its minimal-standard generator.
  void seed(std::uint32_t value);
  // The next value, in [0, 1).
  double operator()() {
    if (i >= kLongLag) Fill();
    return x[i++];
  }

  // The whole state: the position in the current block and the block.
  unsigned i = kLongLag;
  double x[kLongLag] = {};

 private:
  void Fill();
};

// The C library's rand(): the same sequence as srand(seed) then rand() of
// glibc (its additive feedback generator of degree 31), with its state in
// the open for the same reason.
class PlatformGenerator {
 public:
  static constexpr int kDegree = 31;
  static constexpr int kSeparation = 3;

  explicit PlatformGenerator(std::uint32_t value = 1u) { seed(value); }
  void seed(std::uint32_t value);
  int operator()();

  std::int32_t r[kDegree] = {};
  int front = kSeparation;  // the C library's fptr, as an index
  int rear = 0;             // its rptr
};

// The process-wide engine. Every draw goes through rand01/randnotn/platformrand,
// which hold the generator lock for the draw only.
extern LaggedFibonacci19937 rng;

// Both generators of the process at one moment, for a checkpoint.
struct GeneratorStates {
  LaggedFibonacci19937 engine;
  PlatformGenerator platform;
};
// Copies (Save) or replaces (Restore) the state of both generators, under the lock.
void SaveGenerators(GeneratorStates& states);
void RestoreGenerators(const GeneratorStates& states);

// Seeds the platform integer generator with the calendar time in seconds.
void srand();
// Seeds both generators with value instead of the clock: a repeatable run.
void seedgenerators(std::uint32_t value);
// Next value of the platform integer generator, drawn under the generator lock.
int platformrand();
// Uniform real in [0, 1).
double rand01();
// Uniform integer in [a, b) other than n; gives n itself after 100 draws that all hit n.
int randnotn(int a, int b, int n);

// Cuts the line at its first '#' and strips blanks, tabs, CR and LF around what is left.
std::string triminput(const std::string& line);
// Replaces every occurrence of pattern, rescanning from the start after each replacement.
std::string replaceall(const std::string& text, const std::string& pattern,
                       const std::string& replacement);
// Creates the directory with mode 0775; false on any failure, an existing entry included.
bool makedir(const std::string& path);
// True when a new file can be created in the directory ("" is the working
// directory); tries it with a uniquely named file of one block of data that
// it removes again, so that a full disk fails too.
bool dirwritable(const std::string& path);
// Text from outside (a server's answer, a calculation's output) made fit for
// the terminal: every byte of a control character (C0 but tab, DEL, and C1,
// whether UTF-8 encoded or a lone byte 0x80-0x9F) shown as "\xNN", so that
// it cannot move the cursor, retitle the window or write the clipboard.
// Valid UTF-8 text and other bytes stay as they are.
std::string VisibleControls(const std::string& text);

}  // namespace melliflux

#endif
