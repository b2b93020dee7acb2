#include "tinyfun.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <boost/random/uniform_01.hpp>

namespace melliflux {

boost::random::lagged_fibonacci19937 rng(static_cast<std::uint32_t>(std::time(nullptr)));

namespace {
std::mutex& GeneratorLock() {
  static std::mutex lock;
  return lock;
}
boost::uniform_01<boost::random::lagged_fibonacci19937&> u01(rng);
}  // namespace

void srand() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int platformrand() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  return std::rand();
}

double rand01() {
  std::lock_guard<std::mutex> guard(GeneratorLock());
  return u01();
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
  std::string name = (path.empty() ? std::string(".") : path) + "/.melliflux-probe-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name.c_str());
  return true;
}

}  // namespace melliflux
