#ifndef MELLIFLUX_COMMON_CHECKPOINTFIELDS_H
#define MELLIFLUX_COMMON_CHECKPOINTFIELDS_H

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Checkpoint.h"

namespace melliflux {

// The two directions of a checkpoint record's field list. A record names its
// fields once, in a function template over the direction,
//
//   template <class Self, class Fields>
//   static void Visit(Self& s, Fields& f) {
//     f.Key("saved");
//     f.Int(s.saved, 0, kMost);   // written as it is, read within [0, kMost]
//     ...
//   }
//
// which the writer calls with FieldWriter (Self const) and the reader with
// FieldReader, so that the order and the form of the fields cannot differ
// between the two. What a reader checks stands beside the field (ranges,
// finite values, Require), and the writer passes over it. FieldWriter calls
// nothing but the CheckpointWriter and allocates nothing: the error exit
// formats the checkpoint inside a signal handler.

class FieldWriter {
 public:
  static constexpr bool kReading = false;

  // w writes a file of format version version.
  FieldWriter(CheckpointWriter& w, int version) : w_(w), version_(version) {}
  int Version() const { return version_; }

  void Key(const char* key) { w_.Key(key); }
  // A line that only some records hold: written, key first, when present.
  bool Optional(const char* key, bool present) {
    if (present) w_.Key(key);
    return present;
  }
  template <class Integer>
  void Int(const Integer& v, long long, long long) {
    w_.Int(static_cast<long long>(v));
  }
  void Real(const double& v) { w_.Real(v); }
  void Finite(const double& v) { w_.Real(v); }
  void Word(const std::string& s) { w_.Word(s); }
  // A word the reader must find as it is here (the run's own), or end the
  // run with misfit as the detail.
  void Same(const std::string& s, const char*) { w_.Word(s); }
  void Ints(const std::vector<int>& v, std::size_t, long long, long long) {
    for (const int x : v) w_.Int(x);
  }
  // Values whose number the reader knows: n, or (without it) the size of
  // the vector it reads into.
  void Reals(const std::vector<double>& v, std::size_t = 0) { w_.Reals(v); }
  void Finites(const std::vector<double>& v, std::size_t = 0) { w_.Reals(v); }
  // The number of a list that follows; the count to go on with.
  std::size_t Count(std::size_t n, long long, long long) {
    w_.Int(static_cast<long long>(n));
    return n;
  }
  // n items, each written by item(element).
  template <class T, class Item>
  void Items(const std::vector<T>& items, std::size_t, const T&, std::size_t, Item item) {
    for (const T& t : items) item(t);
  }
  // The entries of a map, each written by entry(key, value).
  template <class K, class V, class Entry>
  void Entries(const std::map<K, V>& m, std::size_t, Entry entry) {
    for (const auto& [k, v] : m) entry(k, v);
  }
  template <class Condition>
  void Require(Condition) {}

 private:
  CheckpointWriter& w_;
  int version_;
};

class FieldReader {
 public:
  static constexpr bool kReading = true;

  explicit FieldReader(CheckpointReader& r) : r_(r) {}
  int Version() const { return r_.Version(); }

  void Key(const char* key) { r_.Key(key); }
  bool Optional(const char* key, bool) { return r_.OptionalKey(key); }
  template <class Integer>
  void Int(Integer& v, long long lo, long long hi) {
    v = static_cast<Integer>(r_.Int(lo, hi));
  }
  void Real(double& v) { v = r_.Real(); }
  void Finite(double& v) { v = r_.Finite(); }
  void Word(std::string& s) { s = r_.Word(); }
  void Same(const std::string& s, const char* misfit) {
    if (r_.Word() != s) r_.Misfit("%s", misfit);
  }
  void Ints(std::vector<int>& v, std::size_t n, long long lo, long long hi) {
    v.assign(n, 0);
    for (int& x : v) x = static_cast<int>(r_.Int(lo, hi));
  }
  void Reals(std::vector<double>& v) {
    for (double& x : v) x = r_.Real();
  }
  void Reals(std::vector<double>& v, std::size_t n) {
    v.assign(n, 0.0);
    Reals(v);
  }
  void Finites(std::vector<double>& v) {
    for (double& x : v) x = r_.Finite();
  }
  void Finites(std::vector<double>& v, std::size_t n) {
    v.assign(n, 0.0);
    Finites(v);
  }
  std::size_t Count(std::size_t, long long lo, long long hi) {
    return static_cast<std::size_t>(r_.Int(lo, hi));
  }
  // n items, each read into a copy of like; the first keep of them are
  // kept. Read one at a time: a count that the file does not back ends in
  // its damage, not in memory for it.
  template <class T, class Item>
  void Items(std::vector<T>& items, std::size_t n, const T& like, std::size_t keep, Item item) {
    items.clear();
    for (std::size_t k = 0; k < n; ++k) {
      T t = like;
      item(t);
      if (k < keep) items.push_back(std::move(t));
    }
  }
  template <class K, class V, class Entry>
  void Entries(std::map<K, V>& m, std::size_t n, Entry entry) {
    m.clear();
    for (std::size_t k = 0; k < n; ++k) {
      K key{};
      V value{};
      entry(key, value);
      m[key] = value;
    }
  }
  // The record is damaged unless condition() holds.
  template <class Condition>
  void Require(Condition condition) {
    if (!condition()) r_.Damaged();
  }

 private:
  CheckpointReader& r_;
};

// Keep everything: the keep of Items.
constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

}  // namespace melliflux

#endif
