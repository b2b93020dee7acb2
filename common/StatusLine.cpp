#include "StatusLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RunStatus.h"
#include "StructureFile.h"

namespace melliflux {

namespace {

using Clock = std::chrono::steady_clock;

// At most this many redraws a second: enough to follow, little for a
// terminal over a slow link.
constexpr double kRedrawInterval = 0.25;

std::atomic<bool> on{false};
// Whether the line stands on the terminal now (the error exit reads it).
std::atomic<bool> drawn{false};
bool stdoutIsTerminal = false;
const char* stepName = "generation";
Clock::time_point firstTime;
Clock::time_point lastDraw;
int firstDone = -1;
std::string lastText;

void WriteAll(const char* text, std::size_t size) { WriteFully(STDERR_FILENO, text, size); }

// Columns of the terminal; 80 when it does not say.
int Width() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void Draw(const std::string& text) {
  // Carriage return, the text, and clear to the end of the line.
  const std::string line = "\r" + text + "\033[K";
  WriteAll(line.data(), line.size());
  drawn.store(true);
}

void ClearAtExit() { StatusLine::Clear(); }

}  // namespace

void StatusLine::Start(bool wanted, const char* step) {
  const char* term = std::getenv("TERM");
  const bool capable = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  if (!wanted || !capable || ::isatty(STDERR_FILENO) != 1) return;
  stepName = step;
  stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  firstDone = -1;
  lastText.clear();
  // The error block and the checkpoint's last words must not land behind
  // the line.
  if (!on.exchange(true)) RunStatus::AddExitAction(ClearAtExit);
}

bool StatusLine::On() { return on.load(); }

std::string StatusLine::Duration(double seconds) {
  char text[64];
  if (seconds < 10.0) {
    std::snprintf(text, sizeof text, "%.2g s", seconds);
  } else if (seconds < 60.0) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else if (seconds < 3600.0) {
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  } else if (seconds < 86400.0 * 1000.0) {
    const long m = std::lround(seconds / 60.0);
    if (m < 24 * 60) {
      std::snprintf(text, sizeof text, "%ld h %02ld min", m / 60, m % 60);
    } else {
      std::snprintf(text, sizeof text, "%ld d %ld h", m / 1440, m % 1440 / 60);
    }
  } else {
    std::snprintf(text, sizeof text, "more than 1000 d");
  }
  return text;
}

std::string StatusLine::Text(const char* step, int done, int total, double best, int sinceBetter,
                             int inFlight, double secondsPerStep, double secondsLeft,
                             int width) {
  char part[160];
  std::string text;
  std::snprintf(part, sizeof part, "%s %d of %d", step, done, total);
  text += part;
  if (!std::isnan(best)) {
    std::snprintf(part, sizeof part, ", best %.8f", best);
    text += part;
    if (sinceBetter >= 0) {
      std::snprintf(part, sizeof part, " (%d ago)", sinceBetter);
      text += part;
    }
  }
  if (secondsPerStep >= 0.0) text += ", " + Duration(secondsPerStep) + " each";
  if (secondsLeft >= 0.0) text += ", about " + Duration(secondsLeft) + " left";
  if (inFlight >= 0) {
    std::snprintf(part, sizeof part, ", %d running", inFlight);
    text += part;
  }
  // One column short of the width: a line that fills the last column would
  // wrap on some terminals, and "\r" would then redraw only its second row.
  const std::size_t room = static_cast<std::size_t>(width > 1 ? width - 1 : 1);
  if (text.size() > room) text.resize(room);
  return text;
}

void StatusLine::Show(int done, int total, double best, int sinceBetter, int inFlight,
                      bool force) {
  if (!on.load()) return;
  const Clock::time_point now = Clock::now();
  if (firstDone < 0) {
    // Timed from the first state seen: a continued run's earlier steps took
    // time that this process did not see.
    firstDone = done;
    firstTime = now;
  } else if (!force &&
             std::chrono::duration<double>(now - lastDraw).count() < kRedrawInterval) {
    return;
  }
  double perStep = -1.0;
  double left = -1.0;
  if (done > firstDone) {
    perStep = std::chrono::duration<double>(now - firstTime).count() / (done - firstDone);
    if (done < total) left = perStep * (total - done);
  }
  lastText = Text(stepName, done, total, best, sinceBetter, inFlight, perStep, left, Width());
  lastDraw = now;
  Draw(lastText);
}

void StatusLine::PauseForOutput() {
  if (stdoutIsTerminal) Clear();
}

void StatusLine::Restore() {
  if (on.load() && stdoutIsTerminal && !drawn.load() && !lastText.empty()) Draw(lastText);
}

void StatusLine::Clear() {
  if (!drawn.exchange(false)) return;
  static const char kClear[] = "\r\033[K";
  WriteAll(kClear, sizeof kClear - 1);
}

void StatusLine::Finish() {
  Clear();
  on.store(false);
}

}  // namespace melliflux
