#ifndef MELLIFLUX_TESTS_ISOMERSCAN_ISOMERSCANTESTSUPPORT_H
#define MELLIFLUX_TESTS_ISOMERSCAN_ISOMERSCANTESTSUPPORT_H

#include <string>

namespace melliflux::test {

// The error block's message line as a regular expression that matches it literally.
inline std::string ErrorLine(const std::string& message) {
  std::string rx = "Error occurs: ";
  for (const char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) rx += '\\';
    rx += c;
  }
  return rx + "\n";
}

}  // namespace melliflux::test

#endif
