// resultpage's readers and page data: the input up to its first NUL byte is
// a structure file, the rest a run's log. An accepted structure must have
// finite coordinates, three per symbol; the note on a log of another run,
// which quotes what the log names, must be plain ASCII text; the page data
// built from whatever was read must be valid JSON that can never end its
// script element (no '<', no raw control character, valid UTF-8).

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "ResultPage.h"

namespace {

// A strict JSON reader that only says whether the text is one value.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& text) : s_(text) {}
  bool Valid() {
    Space();
    if (!Value(0)) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool String() {
    if (s_[i_] != '"') return false;
    for (++i_; i_ < s_.size(); ++i_) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
          }
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    const std::size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
    while (i_ < s_.size() && std::strchr("0123456789.eE+-", s_[i_]) != nullptr) ++i_;
    char* end = nullptr;
    const std::string number = s_.substr(start, i_ - start);
    const double v = std::strtod(number.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
  }
  bool Value(int depth) {
    if (depth > 64 || i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      Space();
      if (i_ < s_.size() && s_[i_] == close) {
        ++i_;
        return true;
      }
      for (;;) {
        if (c == '{') {
          if (i_ >= s_.size() || !String()) return false;
          Space();
          if (i_ >= s_.size() || s_[i_++] != ':') return false;
          Space();
        }
        if (!Value(depth + 1)) return false;
        Space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == close) {
          ++i_;
          return true;
        }
        if (s_[i_++] != ',') return false;
        Space();
      }
    }
    if (c == '"') return String();
    if (c == 't') return Literal("true");
    if (c == 'f') return Literal("false");
    if (c == 'n') return Literal("null");
    return Number();
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// Well-formed UTF-8 (no overlong form, surrogate or code point beyond U+10FFFF).
bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
                               : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    unsigned long cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

[[noreturn]] void Finding(const char* what, const std::string& data) {
  std::fprintf(stderr, "FINDING: %s\n%s\n", what, data.substr(0, 2000).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const fuzz::ScratchFile file("structure.xyz");
  std::string xyz, logText;
  fuzz::SplitAtNul(data, size, xyz, logText);
  ResultFiles files;
  Structure s;
  if (fuzz::Accepts([&] { s = ReadStructureFile(file.Write(xyz), "Global minimum", -1); })) {
    for (double v : s.coordinates) fuzz::RequireFinite(v, "coordinate");
    if (s.hasEnergy && std::isinf(s.energy)) fuzz::RequireFinite(s.energy, "energy");
    if (s.coordinates.size() != 3 * s.symbols.size() || s.symbols.empty()) {
      Finding("coordinates and symbols do not match", xyz);
    }
    files.structures.push_back(s);
  }
  const RunLog log = ReadRunLog(logText);
  if (!log.isRunOutput && (!log.rows.empty() || !log.calculations.empty())) {
    Finding("rows kept from a text that is no run's output", logText);
  }
  // The note on another run's log goes to the terminal: nothing the log
  // names may send control characters there.
  const ResultKind kind = ResultKind::kAtomopt;
  const std::string note = ForeignLogNote("r", &kind, log, "r.log");
  for (const char c : note) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) Finding("control character or non-ASCII byte in the note", note);
  }
  const std::string page = PageData(xyz, files, &log, logText, {logText, note});
  if (page.find('<') != std::string::npos) Finding("'<' in the page data", page);
  for (const char c : page) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') Finding("control character", page);
  }
  if (!JsonCheck(page).Valid()) Finding("the page data are no JSON value", page);
  if (!IsUtf8(page)) Finding("the page data are not UTF-8", page);
  return 0;
}
