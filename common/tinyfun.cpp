#include "tinyfun.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>

#include <boost/random/lagged_fibonacci.hpp>

namespace melliflux {

void LaggedFibonacci19937::seed(std::uint32_t value) {
  // Boost's own seeding, read back through its documented text form (the
  // position, then every value times 2^48).
  const auto boostEngine = std::make_unique<boost::random::lagged_fibonacci19937>(value);
  std::stringstream text;
  text << *boostEngine;
  text >> i;
  for (double& v : x) {
    double scaled = 0.0;
    text >> scaled;
    v = scaled / kModulus;
  }
}

void LaggedFibonacci19937::Fill() {
  // x[j] = x[j - 19937] + x[j - 9842] mod 1, a block at a time, as Boost does.
  for (unsigned j = 0; j < kShortLag; ++j) {
    double t = x[j] + x[j + (kLongLag - kShortLag)];
    if (t >= 1.0) t -= 1.0;
    x[j] = t;
  }
  for (unsigned j = kShortLag; j < kLongLag; ++j) {
    double t = x[j] + x[j - kShortLag];
    if (t >= 1.0) t -= 1.0;
    x[j] = t;
  }
  i = 0;
}

void PlatformGenerator::seed(std::uint32_t value) {
  if (value == 0) value = 1;
  std::int32_t word = static_cast<std::int32_t>(value);
  r[0] = word;
  for (int k = 1; k < kDegree; ++k) {
    // word = 16807 word mod (2^31 - 1), without overflow (Schrage)
    const long hi = word / 127773;
    const long lo = word % 127773;
    long next = 16807 * lo - 2836 * hi;
    if (next < 0) next += 2147483647;
    word = static_cast<std::int32_t>(next);
    r[k] = word;
  }
  front = kSeparation;
  rear = 0;
  for (int k = 0; k < 10 * kDegree; ++k) (*this)();
}

int PlatformGenerator::operator()() {
  const std::uint32_t sum = static_cast<std::uint32_t>(r[front]) + static_cast<std::uint32_t>(r[rear]);
  r[front] = static_cast<std::int32_t>(sum);
  if (++front >= kDegree) front = 0;
  if (++rear >= kDegree) rear = 0;
  return static_cast<int>(sum >> 1);
}

LaggedFibonacci19937 rng(static_cast<std::uint32_t>(std::time(nullptr)));

namespace {
std::mutex& GeneratorLock() {
  static std::mutex lock;
  return lock;
}
PlatformGenerator& Platform() {
  static PlatformGenerator generator;
  return generator;
}
}  // namespace

void SaveGenerators(GeneratorStates& states) {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  states.engine = rng;
  states.platform = Platform();
}

void RestoreGenerators(const GeneratorStates& states) {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  rng = states.engine;
  Platform() = states.platform;
}

void srand() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  Platform().seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

void seedgenerators(std::uint32_t value) {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  Platform().seed(value);
  rng.seed(value);
}

int platformrand() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  return Platform()();
}

double rand01() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  return rng();
}

int randnotn(int a, int b, int n) {
  for (int draw = 0; draw < 100; ++draw) {
    const int r = static_cast<int>(rand01() * (b - a) + a);
    if (r != n) return r;
  }
  return n;
}

std::string triminput(const std::string& line) {
  static const char* const kSpace = " \n\r\t";
  std::string s = line.substr(0, line.find('#'));
  const std::size_t last = s.find_last_not_of(kSpace);
  if (last == std::string::npos) return std::string();
  s.erase(last + 1);
  return s.substr(s.find_first_not_of(kSpace));
}

std::string replaceall(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
  std::string s = text;
  if (pattern.empty()) return s;
  // A replacement that contains the pattern would be found again for ever:
  // replace left to right in one pass instead.
  const bool rescan = replacement.find(pattern) == std::string::npos;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(pattern, from)) != std::string::npos;) {
    s.replace(at, pattern.size(), replacement);
    from = rescan ? 0 : at + replacement.size();
  }
  return s;
}

bool makedir(const std::string& path) { return ::mkdir(path.c_str(), 0775) == 0; }

bool dirwritable(const std::string& path) {
  // Creating a file is the only test that holds for every user and file
  // system: permission bits do not bind root, and access() does not see a
  // file system that refuses new entries.
  // The probe holds a block of data: on a full disk an empty file still
  // fits, the first structure file does not.
  std::string name = (path.empty() ? std::string(".") : path) + "/.melliflux-probe-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  static const char block[4096] = {};
  const bool written = ::write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
  const bool closed = ::close(fd) == 0;
  ::unlink(name.c_str());
  return written && closed;
}

namespace {

// Length of the valid UTF-8 sequence at text[i] (2 to 4), 0 when there is none.
std::size_t Utf8Sequence(const std::string& text, std::size_t i) {
  const auto byte = [&text](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned lead = byte(i);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string VisibleControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      AppendEscaped(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = Utf8Sequence(text, i)) {
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
      const bool control = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      for (std::size_t k = 0; k < length; ++k) {
        if (control) {
          AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
        } else {
          out += text[i + k];
        }
      }
      i += length;
    } else {
      // A lone byte: 0x80-0x9F is a C1 control to a terminal in 8-bit mode.
      if (c <= 0x9F) {
        AppendEscaped(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    }
  }
  return out;
}

}  // namespace melliflux
