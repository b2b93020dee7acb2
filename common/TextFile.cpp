#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace melliflux {

namespace {

// Closes the descriptor on every way out of the reader.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Plain POSIX reads: a stream would throw from deep inside its buffer when
// the "file" is a directory, and every caller needs one answer, "could not
// read it", to print its own message. A FIFO is opened without waiting for
// a writer, so a pipe with nobody behind it reads as empty instead of hanging.
bool ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return false;
  // Devices and sockets are no text files (a device may never end).
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return false;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  try {
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      text.reserve(static_cast<std::size_t>(info.st_size));
    }
    if (ReadAll(fd.get(), text)) return true;
  } catch (const std::bad_alloc&) {
    // A file larger than memory cannot be read either.
  } catch (const std::length_error&) {
  }
  text.clear();
  return false;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool TextFile::Open(const std::string& path) {
  lines_.clear();
  next_ = 0;
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  try {
    lines_ = SplitLines(text);
  } catch (const std::bad_alloc&) {
    lines_.clear();
    return false;
  }
  return true;
}

const std::string& TextFile::Next() {
  static const std::string kEmpty;
  if (next_ >= lines_.size()) return kEmpty;
  return lines_[next_++];
}

}  // namespace melliflux
