/*
 * Writes a search's state to a checkpoint text file and reads it back under strict checks. The
 * writer runs the same formatting code twice, first without a buffer to learn the length and then
 * into a buffer of that size. The reader checks the header and checksum first, then hands out
 * tokens in order and ends the run at the first one that does not fit. The static half keeps the
 * paths, timing and progress in file-level variables, so Configure must come before the first
 * write. Periodic writes and the error exit share Replace but use different part files.
 */
#include "Checkpoint.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"

namespace melliflux {

namespace {

const char kHex[] = "0123456789abcdef";
// The trailing blank is part of the match. The writer gets it from Int, which puts a blank before
// the version, so the reader stands right at the version digits after skipping this text.
const char kMagic[] = "Melliflux checkpoint ";
const char kEnd[] = "end ";

// A newline separates tokens just as a space does, so the reader depends on the order of tokens
// and not on how they are split into lines.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The two forms of a word: as it stands, or with its escapes.
constexpr char kPlainWord = '|';
constexpr char kEscapedWord = '%';

// A byte that a plain word cannot hold: a blank ends the word, and the other
// control characters and DEL would make the file no text. Within an escaped
// word '%' is escaped too, since it begins an escape there.
bool NeedsEscape(char c) {
  // Without the cast, bytes from 0x80 up could be negative where char is signed, would compare
  // below 0x20, and non-ASCII text would be escaped.
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

// Uppercase digits are refused because the writer emits only lowercase ones.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Where the file goes, kept as plain character arrays so that the error exit
// can write it from a signal handler.
constexpr std::size_t kPathSize = 4096;
char checkpointPath[kPathSize];
char partPath[kPathSize];
// The error exit has its own part file, so it does not write into one the search may have half
// finished.
char exitPartPath[kPathSize];
std::string configuredPath;
const char* configuredProgram = "";
double interval = 0.0;
std::chrono::steady_clock::time_point lastWrite;
bool warned = false;
// The progress of the state the file holds ("" : none of this run) and of
// the last state written, and whether that write failed.
std::string heldProgress;
std::string lastProgress;
bool lastWriteFailed = false;

// Both stay null until the first Publish registers a state; WriteAtExit does nothing before that.
std::atomic<void*> registeredSlots{nullptr};
std::atomic<std::size_t (*)(void*, char*&)> registeredFormat{nullptr};

// Writes data to part, makes it durable and renames it over the checkpoint:
// a run killed at any moment leaves the previous checkpoint or the new one.
// The part is a new file of its own, so a link planted under its name is
// removed, never followed. Only async-signal-safe calls.
bool Replace(const char* part, const char* data, std::size_t size) {
  const int fd = CreateFreshFile(part, 0644);
  if (fd < 0) return false;
  bool ok = WriteFully(fd, data, size);
  // The data must be on disk before the rename, or a crash could leave the new name pointing at
  // incomplete content.
  ok = ok && ::fsync(fd) == 0;
  // close stands before the && so that the descriptor is released even when an earlier step
  // failed. Its own error counts as a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(part, checkpointPath) == 0;
  if (!ok) ::unlink(part);
  return ok;
}

// The error exit's action: the state of the last completed generation.
void WriteAtExit() {
  void* slots = registeredSlots.load();
  const auto format = registeredFormat.load();
  if (slots == nullptr || format == nullptr) return;
  char* data = nullptr;
  const std::size_t size = format(slots, data);
  // A size of 0 means the state did not fit its buffer; the previous file then stays in place.
  if (size == 0) return;
  Replace(exitPartPath, data, size);
  // A write of the search thread that the end cut short leaves nothing.
  ::unlink(partPath);
}

void CopyPath(char (&out)[kPathSize], const std::string& path) {
  const std::size_t n = std::min(path.size(), kPathSize - 1);
  std::memcpy(out, path.data(), n);
  out[n] = '\0';
}

}  // namespace

// Passing an earlier result as h continues the sum over further data. With size 0, h comes back
// unchanged.
std::uint64_t Fingerprint(const char* data, std::size_t size, std::uint64_t h) {
  for (std::size_t k = 0; k < size; ++k) {
    h ^= static_cast<unsigned char>(data[k]);
    h *= 1099511628211ull;
  }
  return h;
}

bool RecomputedEnergyAgrees(double stored, double recomputed) {
  // Equality covers two infinities of the same sign, whose difference would be NaN. NaN equals
  // nothing, itself included, so it needs its own test.
  if (stored == recomputed || (std::isnan(stored) && std::isnan(recomputed))) return true;
  if (!std::isfinite(stored) || !std::isfinite(recomputed)) return false;
  // The floor of 1.0 keeps the tolerance from vanishing near zero: a recomputed -250 allows
  // 2.5e-7, a recomputed 0.001 still allows 1e-9.
  return std::fabs(stored - recomputed) <= 1e-9 * std::max(1.0, std::fabs(recomputed));
}

// ---------------------------------------------------------------- writer

void CheckpointWriter::Put(char c) {
  // The size grows even when the byte is dropped. A writer without a buffer thus counts the full
  // length, and one with too small a buffer ends with Fits() false.
  if (size_ < capacity_) buffer_[size_] = c;
  ++size_;
}

void CheckpointWriter::Text(const char* text) {
  for (; *text != '\0'; ++text) Put(*text);
}

void CheckpointWriter::Key(const char* key) {
  Put('\n');
  Text(key);
}

void CheckpointWriter::Int(long long value) {
  Put(' ');
  // Negating in unsigned arithmetic also works for the lowest long long, whose positive
  // counterpart does not fit the signed type.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  if (value < 0) Put('-');
  char digits[24];
  int n = 0;
  // Digits come out lowest first and are written backwards: 305 is stored as 5, 0, 3. The body
  // runs at least once, so 0 gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  while (n > 0) Put(digits[--n]);
}

void CheckpointWriter::Real(double value) {
  // This shortcut must add exactly what the code below writes, or buffers sized by counting would
  // be wrong.
  if (buffer_ == nullptr) {  // counting: a blank and 16 digits
    size_ += 17;
    return;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put(' ');
  // The highest four bits come first, so 1.0 is written as 3ff0000000000000 where doubles are IEEE
  // 754.
  for (int shift = 60; shift >= 0; shift -= 4) Put(kHex[(bits >> shift) & 0xf]);
}

// The whole text is scanned first because the mark in front depends on it. "50%" becomes "|50%",
// "a b" becomes "%a%20b", and an empty text becomes "|", which is still a token the reader can
// find.
void CheckpointWriter::Word(const std::string& text) {
  bool plain = true;
  for (const char c : text) plain = plain && !NeedsEscape(c);
  Put(' ');
  Put(plain ? kPlainWord : kEscapedWord);
  for (const char c : text) {
    if (plain || (!NeedsEscape(c) && c != kEscapedWord)) {
      Put(c);
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    Put(kEscapedWord);
    Put(kHex[byte >> 4]);
    Put(kHex[byte & 0xf]);
  }
}

void CheckpointWriter::End() {
  // The checksum covers everything before the end line; in counting mode
  // only the length matters.
  Put('\n');
  // Fits() guards the read: after an overflow size_ is larger than the buffer.
  const std::uint64_t sum = buffer_ != nullptr && Fits() ? Fingerprint(buffer_, size_) : 0;
  Text(kEnd);
  for (int shift = 60; shift >= 0; shift -= 4) Put(kHex[(sum >> shift) & 0xf]);
  Put('\n');
}

// ---------------------------------------------------------------- reader

CheckpointReader::CheckpointReader(const std::string& path, const char* program) : path_(path) {
  // A missing file gets its own message; other access errors fall through to the read below.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    RunStatus::ErrorTermination(
        "Cannot find the checkpoint file [ %s ] to continue the run: there is nothing to "
        "continue; start the run without --continue.",
        path.c_str());
  }
  if (!ReadWholeFile(path, text_)) {
    RunStatus::ErrorTermination("Cannot open the checkpoint file [ %s ] to continue the run.",
                                path.c_str());
  }
  const std::size_t magic = sizeof kMagic - 1;
  if (text_.compare(0, magic, kMagic) != 0) {
    RunStatus::ErrorTermination("The file [ %s ] is not a checkpoint of Melliflux.", path.c_str());
  }
  pos_ = magic;
  // The end line is not located yet, so the whole text is open to reading the version. A newer
  // format is thereby reported as such before its last line is judged.
  end_ = text_.size();
  version_ = Count(1, std::numeric_limits<int>::max());
  if (version_ > CheckpointWriter::kVersion) {
    RunStatus::ErrorTermination(
        "The checkpoint file [ %s ] has format version %d; this program reads version %d.",
        path.c_str(), version_, CheckpointWriter::kVersion);
  }
  // The last line: "end" and the checksum of everything before it.
  const std::size_t last = text_.size() >= 22 ? text_.size() - 22 : std::string::npos;
  std::uint64_t sum = 0;
  bool whole = last != std::string::npos && text_.back() == '\n' &&
               text_.compare(last, 5, "\nend ") == 0;
  for (std::size_t k = last + 5; whole && k < last + 21; ++k) {
    const char* digit = std::strchr(kHex, text_[k]);
    // strchr also finds the terminating zero of kHex, so a zero byte in the file must be excluded
    // by hand.
    whole = text_[k] != '\0' && digit != nullptr;
    if (whole) sum = (sum << 4) | static_cast<std::uint64_t>(digit - kHex);
  }
  // The sum includes the newline before "end", as in CheckpointWriter::End. A file too short for
  // an end line stops at !whole, before last is used as a length.
  if (!whole || sum != Fingerprint(text_.data(), last + 1)) Damaged();
  // From here on tokens stop before the end line, which lets End() detect leftover fields.
  end_ = last;
  std::size_t from = 0, to = 0;
  if (!NextToken(from, to)) Damaged();
  const std::string writer = text_.substr(from, to - from);
  if (writer != program) {
    RunStatus::ErrorTermination("The checkpoint file [ %s ] was written by %s, not by %s.",
                                path.c_str(), writer.c_str(), program);
  }
}

void CheckpointReader::Misfit(const char* format, ...) const {
  char detail[1536];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  RunStatus::ErrorTermination("The checkpoint file [ %s ] does not fit this run: %s",
                              path_.c_str(), detail);
}

void CheckpointReader::EnergyMisfit(const char* kind, std::size_t k, double stored,
                                    double recomputed) const {
  char what[64];
  if (k > 0) {
    std::snprintf(what, sizeof what, "%s %zu", kind, k);
  } else {
    std::snprintf(what, sizeof what, "%s", kind);
  }
  Misfit("it holds the energy %.10g for %s, whose structure has the energy %.10g here.", stored,
         what, recomputed);
}

void CheckpointReader::Damaged() const {
  RunStatus::ErrorTermination("The checkpoint file [ %s ] is cut off or damaged.", path_.c_str());
}

// Gives the token as the half-open range [from, to) in text_ and moves past it. At the end it
// returns false and leaves both arguments as they were.
bool CheckpointReader::NextToken(std::size_t& from, std::size_t& to) {
  while (pos_ < end_ && IsBlank(text_[pos_])) ++pos_;
  if (pos_ >= end_) return false;
  from = pos_;
  while (pos_ < end_ && !IsBlank(text_[pos_])) ++pos_;
  to = pos_;
  return true;
}

void CheckpointReader::Key(const char* key) {
  std::size_t from = 0, to = 0;
  if (!NextToken(from, to) || text_.compare(from, to - from, key) != 0) Damaged();
}

bool CheckpointReader::OptionalKey(const char* key) {
  // A different token must remain for the next read, so the position is put back.
  const std::size_t at = pos_;
  std::size_t from = 0, to = 0;
  if (NextToken(from, to) && text_.compare(from, to - from, key) == 0) return true;
  pos_ = at;
  return false;
}

long long CheckpointReader::Int(long long lo, long long hi) {
  std::size_t from = 0, to = 0;
  // Twenty characters hold a sign and 19 digits, the longest a long long needs.
  if (!NextToken(from, to) || to - from > 20) Damaged();
  bool negative = text_[from] == '-';
  std::size_t k = negative ? from + 1 : from;
  if (k == to) Damaged();
  long long value = 0;
  for (; k < to; ++k) {
    const char c = text_[k];
    if (c < '0' || c > '9') Damaged();
    const int digit = c - '0';
    // Tests before multiplying, so the value cannot overflow. At 922337203685477580 a next digit
    // of 7 is accepted and 8 is refused.
    if (value > (std::numeric_limits<long long>::max() - digit) / 10) Damaged();
    value = value * 10 + digit;
  }
  if (negative) value = -value;
  // Count relies on this check: its bounds are ints, so its cast loses nothing.
  if (value < lo || value > hi) Damaged();
  return value;
}

double CheckpointReader::Real() {
  std::size_t from = 0, to = 0;
  if (!NextToken(from, to) || to - from != 16) Damaged();
  std::uint64_t bits = 0;
  for (std::size_t k = from; k < to; ++k) {
    const char* digit = std::strchr(kHex, text_[k]);
    if (digit == nullptr) Damaged();
    bits = (bits << 4) | static_cast<std::uint64_t>(digit - kHex);
  }
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double CheckpointReader::Finite() {
  const double value = Real();
  if (!std::isfinite(value)) Damaged();
  return value;
}

std::string CheckpointReader::Word() {
  std::size_t from = 0, to = 0;
  if (!NextToken(from, to)) Damaged();
  // In a plain word '%' is an ordinary character, so the rest is returned undecoded.
  if (text_[from] == kPlainWord) return text_.substr(from + 1, to - from - 1);
  if (text_[from] != kEscapedWord) Damaged();
  std::string word;
  for (std::size_t k = from + 1; k < to; ++k) {
    const char c = text_[k];
    if (NeedsEscape(c)) Damaged();
    if (c != kEscapedWord) {
      word += c;
      continue;
    }
    // Both digits must lie within the token. For "%20" they give 2 * 16 + 0 = 32, a space; a '%'
    // too close to the end counts as damage.
    const int high = k + 2 < to ? HexDigit(text_[k + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text_[k + 2]) : -1;
    if (low < 0) Damaged();
    word += static_cast<char>(high * 16 + low);
    k += 2;
  }
  return word;
}

void CheckpointReader::End() {
  std::size_t from = 0, to = 0;
  if (NextToken(from, to)) Damaged();
}

// ---------------------------------------------------------------- search header

namespace {
const char* SearchName(const std::string& search) {
  return search == "funnel" ? "a funnel search (--funnel)" : "a bee colony search";
}
}  // namespace

void SearchHeader::Check(const CheckpointReader& r, const std::string& thisSearch,
                         int thisPopulation, const std::string& inputFile) const {
  if (search != thisSearch) {
    r.Misfit("it holds %s, this run is %s.", SearchName(search), SearchName(thisSearch));
  }
  if (population != thisPopulation) {
    r.Misfit("it holds a population of %d, the input file [ %s ] asks for %d.", population,
             inputFile.c_str(), thisPopulation);
  }
}

void SearchHeader::CheckUnfinished(const CheckpointReader& r, int maximalGeneration,
                                   const std::string& inputFile) const {
  // A checkpoint at generation 50 with a maximum of 50 has nothing left to do, while one at 49
  // continues.
  if (generation >= maximalGeneration) {
    RunStatus::ErrorTermination(
        "The run of the checkpoint file [ %s ] has done %d generations, the maximal generation "
        "of [ %s ] is %d: raise it there to continue the run.",
        r.Path().c_str(), generation, inputFile.c_str(), maximalGeneration);
  }
}

std::string SearchHeader::Progress() const { return "generation " + std::to_string(generation); }

// ---------------------------------------------------------------- the run's checkpoint

void Checkpoint::Configure(const std::string& path, const char* program, double seconds) {
  configuredPath = path;
  configuredProgram = program;
  interval = seconds;
  // The first interval counts from here, not from the first Publish.
  lastWrite = std::chrono::steady_clock::now();
  CopyPath(checkpointPath, path);
  CopyPath(partPath, path + ".part");
  CopyPath(exitPartPath, path + ".exit.part");
  RunStatus::AddExitAction(WriteAtExit);
}

bool Checkpoint::Configured() { return !configuredPath.empty(); }
const std::string& Checkpoint::Path() { return configuredPath; }
const char* Checkpoint::Program() { return configuredProgram; }

void Checkpoint::WaitUnlessRunning() { RunStatus::WaitIfEnding(); }

void Checkpoint::Register(void* slots, FormatFn format) {
  // The format goes in before the slots, and WriteAtExit loads them in the opposite order, so once
  // it sees the first registered slots their format is there too.
  registeredFormat.store(format);
  registeredSlots.store(slots);
}

bool Checkpoint::Due() {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - lastWrite).count();
  // An interval of 0 makes this true at every call.
  return elapsed >= interval;
}

std::vector<char>& Checkpoint::FileBuffer() {
  // Kept between writes so that its memory is reused, and separate from the slot buffers that the
  // error exit formats into.
  static std::vector<char> buffer;
  return buffer;
}

void Checkpoint::Store(const char* data, std::size_t size, const std::string& progress) {
  // Set before the outcome is known, so a failed write also waits a full interval before the next
  // periodic try.
  lastWrite = std::chrono::steady_clock::now();
  lastProgress = progress;
  lastWriteFailed = !Replace(partPath, data, size);
  // Only a successful write changes what the file holds; after a failure heldProgress still names
  // the older state.
  if (!lastWriteFailed) heldProgress = progress;
  if (!lastWriteFailed || warned) return;
  // The search itself is sound: it goes on, and says once that it runs
  // without a checkpoint for now.
  warned = true;
  RunStatus::Warning("Cannot write the checkpoint file [ %s ]; the run goes on without it.",
                     configuredPath.c_str());
}

void Checkpoint::ContinuesFrom(const std::string& progress) { heldProgress = progress; }

void Checkpoint::WarnIfStale() {
  if (!lastWriteFailed) return;
  // Empty means that no write succeeded and the run was not continued from a checkpoint.
  // Otherwise, if generation 40 was written and the write at 50 failed, the message below names
  // both.
  if (heldProgress.empty()) {
    RunStatus::Warning(
        "The checkpoint file [ %s ] is stale: it holds nothing of this run, which ended after "
        "%s (every write of it failed).",
        configuredPath.c_str(), lastProgress.c_str());
  } else {
    RunStatus::Warning(
        "The checkpoint file [ %s ] is stale: it holds %s of this run, which ended after %s (its "
        "last write failed).",
        configuredPath.c_str(), heldProgress.c_str(), lastProgress.c_str());
  }
}

}  // namespace melliflux
