#ifndef MELLIFLUX_COMMON_STATUSLINE_H
#define MELLIFLUX_COMMON_STATUSLINE_H

#include <string>

namespace melliflux {

// The one line on the terminal that tells where a long run stands: step k
// of N, the best energy, steps since it last improved, time per step, an
// estimate of the end and the calculations in flight. It lives on standard
// error, and only when that is a terminal that can redraw a line (TERM not
// "dumb"): standard output, the run's result, is never touched, so a run
// prints the same bytes there with and without a terminal. Drawn by the
// thread that runs the search (never by the workers), at most a few times
// a second, cut to the terminal's width, and taken off before anything else
// of ours reaches the terminal and at the end.
class StatusLine {
 public:
  // Turns the line on when wanted and standard error is such a terminal;
  // step names what is counted ("generation", "calculation"). Registers the
  // error exit's clearing.
  static void Start(bool wanted, const char* step);
  static bool On();

  // The state after done of total steps. best: the lowest energy (NaN: none
  // yet); sinceBetter: steps since it last fell (negative: not shown);
  // inFlight: calculations running (negative: not shown). Redraws the line
  // when the last redraw is long enough ago, or when force.
  static void Show(int done, int total, double best, int sinceBetter, int inFlight,
                   bool force = false);

  // Takes the line off before standard output, when that is the terminal
  // too, gets a line; Restore puts it back unchanged.
  static void PauseForOutput();
  static void Restore();

  // Takes the line off the terminal; async-signal-safe (write(2) only).
  static void Clear();
  // Clears the line for good: the run has ended.
  static void Finish();

  // The text of the line (without the terminal's control sequences), cut to
  // width columns; exposed for the tests. secondsPerStep and secondsLeft
  // negative: not known yet.
  static std::string Text(const char* step, int done, int total, double best, int sinceBetter,
                          int inFlight, double secondsPerStep, double secondsLeft, int width);
  // "3 h 05 min", "4 min 20 s", "12 s", "0.35 s".
  static std::string Duration(double seconds);
};

}  // namespace melliflux

#endif
