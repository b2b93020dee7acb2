#ifndef MELLIFLUX_COMMON_TINYFUN_H
#define MELLIFLUX_COMMON_TINYFUN_H

#include <string>

#include <boost/random/lagged_fibonacci.hpp>

namespace melliflux {

// The process-wide engine. Every draw goes through rand01/randnotn/platformrand,
// which hold the generator lock for the draw only.
extern boost::random::lagged_fibonacci19937 rng;

// Seeds the platform integer generator with the calendar time in seconds.
void srand();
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
// directory); tries it with a uniquely named file that it removes again.
bool dirwritable(const std::string& path);

}  // namespace melliflux

#endif
