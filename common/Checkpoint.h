#ifndef MELLIFLUX_COMMON_CHECKPOINT_H
#define MELLIFLUX_COMMON_CHECKPOINT_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tinyfun.h"

namespace melliflux {

// The checkpoint of a run: everything a search needs to go on where it
// stopped, in one versioned text file named after the run's result name.
//
//   Melliflux checkpoint VERSION PROGRAM
//   key value value ...          (the program's fields, in its fixed order)
//   end CHECKSUM                 (FNV-1a 64 of every byte before this line)
//
// Values are decimal integers, reals as the 16 hexadecimal digits of their
// bits (exact, whatever the value) and words. A word is written as '|'
// followed by its text when the text holds no blank, control character or
// DEL, and otherwise as '%' followed by the text with each such byte and
// every '%' written as '%' and two lowercase hexadecimal digits: so every
// word comes back as it was, whatever bytes it holds, and a file of the
// earlier writer, whose words were all of the first kind, reads as before.
// A reader checks the first and the last line before it believes anything
// in between, so a file that is cut off, damaged, foreign or of a newer
// format is refused with a message.

// Formats a checkpoint into a buffer given to it, or only counts the bytes
// (no buffer). It allocates nothing and calls no library function, so the
// error exit can use it inside a signal handler.
class CheckpointWriter {
 public:
  CheckpointWriter() = default;
  CheckpointWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  // Starts a line with key.
  void Key(const char* key);
  void Int(long long value);
  void Real(double value);
  void Word(const std::string& text);
  void Reals(const double* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) Real(values[k]);
  }
  void Reals(const std::vector<double>& values) { Reals(values.data(), values.size()); }
  void Ints(const std::vector<int>& values) {
    for (const int v : values) Int(v);
  }

  // Header and end line around body(writer): the whole file, of format
  // version version.
  template <class Body>
  static void File(CheckpointWriter& w, const char* program, int version, Body&& body) {
    w.Text("Melliflux checkpoint");
    w.Int(version);
    w.Put(' ');
    w.Text(program);
    body(w);
    w.End();
  }

  std::size_t Size() const { return size_; }
  // Every byte fitted into the buffer.
  bool Fits() const { return size_ <= capacity_; }

  // The newest format version; a reader reads every version up to it.
  static constexpr int kVersion = 1;

 private:
  void Put(char c);
  void Text(const char* text);
  void End();

  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Reads a checkpoint file back with the care of any outside file: the run
// ends with a message naming the file when it is missing, foreign, of
// another format version or program, cut off or damaged.
class CheckpointReader {
 public:
  CheckpointReader(const std::string& path, const char* program);

  // The next token must be key.
  void Key(const char* key);
  // A line that only some files hold: true, and key read, when the next
  // token is key; false, and nothing read, otherwise.
  bool OptionalKey(const char* key);
  // An integer within [lo, hi].
  long long Int(long long lo, long long hi);
  int Count(int lo, int hi) { return static_cast<int>(Int(lo, hi)); }
  double Real();
  // A finite real.
  double Finite();
  std::string Word();
  void Reals(double* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) values[k] = Real();
  }
  // Nothing may follow.
  void End();

  const std::string& Path() const { return path_; }
  // The format version of the file.
  int Version() const { return version_; }
  [[noreturn]] void Damaged() const;
  // Ends the run with "The checkpoint file [ PATH ] does not fit this run: "
  // and the detail.
  [[noreturn]] void Misfit(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Misfit for an energy that is not that of its structure: structure k
  // (counted from 1; 0: no number) of the kind ("nectar", "minimum", "the
  // global minimum"), the energy stored and the one recomputed.
  [[noreturn]] void EnergyMisfit(const char* kind, std::size_t k, double stored,
                                 double recomputed) const;

 private:
  bool NextToken(std::size_t& from, std::size_t& to);

  std::string path_;
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;  // where the end line begins
  int version_ = 0;
};

// The fields every search's checkpoint begins with.
struct SearchHeader {
  std::string search;  // "colony" or "funnel"
  int population = 0;
  int generation = 0;  // generations completed
  int stagnation = 0;  // generations since the global minimum last improved

  // The field list (see CheckpointFields.h).
  template <class Self, class Fields>
  static void Visit(Self& h, Fields& f) {
    f.Key("search");
    f.Word(h.search);
    f.Require([&h] { return h.search == "colony" || h.search == "funnel"; });
    f.Key("population");
    f.Int(h.population, 1, std::numeric_limits<int>::max());
    f.Key("generation");
    f.Int(h.generation, 0, std::numeric_limits<int>::max());
    f.Key("stagnation");
    f.Int(h.stagnation, 0, std::numeric_limits<int>::max());
  }
  // Ends the run unless the checkpoint fits a run of this search and
  // population (named after inputFile).
  void Check(const CheckpointReader& r, const std::string& thisSearch, int thisPopulation,
             const std::string& inputFile) const;
  // Ends the run unless it has generations left before maximalGeneration:
  // checked after everything else fits, so that a checkpoint of another
  // input is not first answered with a generation count to raise.
  void CheckUnfinished(const CheckpointReader& r, int maximalGeneration,
                       const std::string& inputFile) const;
  // "generation N", as the end report names it.
  std::string Progress() const;
};

// Whether an energy that a checkpoint holds is the one recomputed from the
// structure beside it: the same value (the same infinity, NaN for NaN), or
// within 1e-9 of it relative to its size (at least 1). A relaxation stores
// the energy of its last point, and a structure recentred after it, or
// summed in another order by another build, changes only the last digits;
// the searches call two energies the same only within 1e-5.
bool RecomputedEnergyAgrees(double stored, double recomputed);

// FNV-1a, 64 bits: the checksum of the file and the fingerprint of input
// files a checkpoint must fit.
std::uint64_t Fingerprint(const char* data, std::size_t size, std::uint64_t h = 14695981039346656037ull);
inline std::uint64_t Fingerprint(const std::string& text) {
  return Fingerprint(text.data(), text.size());
}

// The checkpoint of the running search. The search hands it its state at
// the end of every completed generation (Publish); the file is replaced
// (written as NAME.part and renamed) at most once per interval and
// whenever the run ends: normally (final), or by an error or a signal
// (through the error exit, from the state last handed over). Two copies of
// the state are kept: the search fills one while the other stays whole for
// the error exit, so the file never holds a half-updated population.
class Checkpoint {
 public:
  // Before the first Publish: the file, the program that writes it and the
  // interval in seconds (0: every generation).
  static void Configure(const std::string& path, const char* program, double interval);
  static bool Configured();
  static const std::string& Path();

  // Hands over the state at the end of a completed generation: fill(state)
  // copies it into the spare copy, which then becomes the current one.
  // Writes the file when the interval has passed, or when final. State is
  // copyable and has a member Write(CheckpointWriter&) const that writes its
  // fields (not the header or end line), Version() const, the format
  // version they make, and Progress() const, how far the search had come
  // ("generation 12").
  template <class State, class Fill>
  static void Publish(Fill&& fill, bool final = false) {
    static Slots<State> slots;
    WaitUnlessRunning();
    const int spare = 1 - slots.current.load();
    fill(slots.state[spare]);
    CheckpointWriter counter;
    WriteState(counter, slots.state[spare]);
    slots.buffer[spare].resize(counter.Size());
    slots.current.store(spare);
    Register(&slots, &FormatCurrent<State>);
    if (final || Due()) WriteFile(slots.state[spare]);
  }

  // A continued run: until it writes the file, the file holds the state it
  // continued from (its Progress()).
  static void ContinuesFrom(const std::string& progress);
  // At the end of a run whose last write of the file failed: a warning that
  // names the file and what it holds, since a run continued from it would
  // repeat or lose the work after that.
  static void WarnIfStale();

  // The field list of both generators of a state, exactly as they stand.
  template <class States, class Fields>
  static void VisitGenerators(States& g, Fields& f) {
    f.Key("platform");
    f.Int(g.platform.front, 0, PlatformGenerator::kDegree - 1);
    f.Int(g.platform.rear, 0, PlatformGenerator::kDegree - 1);
    for (auto& v : g.platform.r) {
      f.Int(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    }
    f.Key("engine");
    f.Int(g.engine.i, 0, LaggedFibonacci19937::kLongLag);
    // Every value is a multiple of 2^-48: its bits say it exactly. One
    // outside [0, 1) would give numbers outside it for ever.
    for (auto& v : g.engine.x) {
      f.Real(v);
      f.Require([&v] { return v >= 0.0 && v < 1.0; });
    }
  }

 private:
  template <class State>
  struct Slots {
    State state[2];
    std::vector<char> buffer[2];
    std::atomic<int> current{0};
  };
  using FormatFn = std::size_t (*)(void* slots, char*& out);

  template <class State>
  static void WriteState(CheckpointWriter& w, const State& s) {
    CheckpointWriter::File(w, Program(), s.Version(),
                           [&s](CheckpointWriter& body) { s.Write(body); });
  }
  // Formats the current copy into its own buffer; its size (0 if it did not fit).
  template <class State>
  static std::size_t FormatCurrent(void* p, char*& out) {
    Slots<State>& slots = *static_cast<Slots<State>*>(p);
    const int current = slots.current.load();
    std::vector<char>& buffer = slots.buffer[current];
    CheckpointWriter w(buffer.data(), buffer.size());
    WriteState(w, slots.state[current]);
    out = buffer.data();
    return w.Fits() ? w.Size() : 0;
  }

  template <class State>
  static void WriteFile(const State& s) {
    CheckpointWriter counter;
    WriteState(counter, s);
    std::vector<char>& buffer = FileBuffer();
    buffer.resize(counter.Size());
    CheckpointWriter w(buffer.data(), buffer.size());
    WriteState(w, s);
    Store(buffer.data(), w.Size(), s.Progress());
  }

  static const char* Program();
  static void WaitUnlessRunning();
  static void Register(void* slots, FormatFn format);
  static bool Due();
  static std::vector<char>& FileBuffer();
  static void Store(const char* data, std::size_t size, const std::string& progress);
};

}  // namespace melliflux

#endif
