/*
 * Makes starting structures from two pieces of shared state, the template sites and a small pool
 * of relaxed samples. Initialization has to run first, or SetSites supply the sites, before atoms
 * can be placed. OneCluster then either puts the atoms on shuffled sites or splices two pool
 * members, and AddSample feeds results back into the pool. Shuffling works in place, so each
 * structure depends on the calls before it as well as on the random state.
 */
#include "StructureGenerator.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "LineGrammar.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

constexpr double kPi = 3.14159265358979323846;

// When text starts with keyword, the rest after it.
bool AfterKeyword(const std::string& text, const std::string& keyword, std::string& rest) {
  // A text shorter than the keyword compares unequal, so substr is reached only when the whole
  // keyword is there.
  if (text.compare(0, keyword.size(), keyword) != 0) return false;
  rest = text.substr(keyword.size());
  return true;
}

// An empty text counts as blank as well.
bool OnlyBlanks(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// Dispatches on the type text. A plane or cube whose numbers do not match falls through the
// remaining branches to the error at the end, and a second call on the same object ends the run.
void StructureGenerator::Initialization(const std::string& type, int N) {
  if (initialized) {
    RunStatus::ErrorTermination("Class \"StructureGenerator\" has been initialized.");
  }
  initialized = true;
  samples.clear();

  std::string rest;
  std::vector<double> numbers;
  if (type == "line") {
    Initialization_line(N);
  } else if (type == "ring") {
    Initialization_ring(N);
  } else if (AfterKeyword(type, "plane", rest) && MatchNumbers(rest, "ii", numbers)) {
    Initialization_plane(N, static_cast<int>(numbers[0]), static_cast<int>(numbers[1]));
  } else if (AfterKeyword(type, "cube", rest) && MatchNumbers(rest, "iii", numbers)) {
    Initialization_cube(N, static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                        static_cast<int>(numbers[2]));
  } else if (type == "sphere") {
    Initialization_sphere(N);
  } else if (std::string name; AfterKeyword(type, "incremental", rest) &&
                               (OnlyBlanks(rest) || MatchWord(rest, name))) {
    Initialization_incremental(N, name);
  } else {
    RunStatus::ErrorTermination("Cannot understand the structure type \"%s\".", type.c_str());
  }
}

void StructureGenerator::Initialization_line(int N) {
  std::printf("Initializing line structures...\n");
  sites.clear();
  // Three atoms give sites at z = 0, 1.7 and 3.4.
  for (int i = 0; i < N; ++i) sites.emplace_back(0.0, 0.0, dL * i);
}

void StructureGenerator::Initialization_ring(int N) {
  std::printf("Initializing ring structures...\n");
  sites.clear();
  // The circumference is N * dL, so neighbours are dL apart along the arc and slightly less in a
  // straight line: for N = 6 the radius and the straight distance are both about 1.62.
  const double r = N / (2.0 * kPi) * dL;
  for (int i = 0; i < N; ++i) {
    const double angle = 2.0 * kPi * i / N;
    sites.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.0);
  }
}

void StructureGenerator::Initialization_plane(int N, int a, int b) {
  std::printf("Initializing plane %dx%d structures...\n", a, b);
  if (a < 1 || b < 1) {
    RunStatus::ErrorTermination("The dimensions of the plane (%d, %d) should be positive.", a, b);
  }
  // Widened before multiplying, because two large int dimensions would overflow an int. Once the
  // product has passed the MaxSites test, the cast back to int in the later message loses nothing.
  const long long product = static_cast<long long>(a) * b;
  if (product > MaxSites) {
    RunStatus::ErrorTermination(
        "The product of dimensions of the plane (%d*%d=%lld) should not exceed %lld.", a, b,
        product, MaxSites);
  }
  // Spare sites are welcome: a 3x4 plane with 10 atoms leaves two vacant, and the shuffle in
  // RandomCluster decides which.
  if (product < N) {
    RunStatus::ErrorTermination(
        "The product of dimensions of the plane (%d*%d=%d) should be greater or equal to the "
        "number of atoms (%d).",
        a, b, static_cast<int>(product), N);
  }
  sites.clear();
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) sites.emplace_back(dL * i, dL * j, 0.0);
  }
}

void StructureGenerator::Initialization_cube(int N, int a, int b, int c) {
  std::printf("Initializing cube %dx%dx%d structures...\n", a, b, c);
  if (a < 1 || b < 1 || c < 1) {
    RunStatus::ErrorTermination("The dimensions of the cube (%d, %d, %d) should be positive.", a,
                                b, c);
  }
  // Three factors of at most 2^31 each: the product of the first two fits, and
  // checking it before the third keeps the whole product from overflowing.
  const long long ab = static_cast<long long>(a) * b;
  // MaxSites + 1 only marks the product as too large: 2000x1000 already exceeds the limit, so the
  // third factor is never multiplied in.
  const long long product = ab > MaxSites ? MaxSites + 1 : ab * c;
  if (product > MaxSites) {
    RunStatus::ErrorTermination(
        "The product of dimensions of the cube (%d*%d*%d) should not exceed %lld.", a, b, c,
        MaxSites);
  }
  if (product < N) {
    RunStatus::ErrorTermination(
        "The product of dimensions of the cube (%d*%d*%d=%d) should be greater or equal to the "
        "number of atoms (%d).",
        a, b, c, static_cast<int>(product), N);
  }
  sites.clear();
  for (int i = 0; i < a; ++i) {
    for (int j = 0; j < b; ++j) {
      for (int k = 0; k < c; ++k) sites.emplace_back(dL * i, dL * j, dL * k);
    }
  }
}

void StructureGenerator::Initialization_sphere(int N) {
  std::printf("Initializing sphere structures...\n");
  sites.clear();
  const double R = std::sqrt(N / (2.0 * kPi) * 0.5 * dL);
  // Four sites per atom leave RandomCluster a choice. They come from the random generator, so
  // unlike the other templates this one depends on the random state at the time of the call.
  for (int i = 0; i < 4 * N; ++i) {
    double u = 0.0, v = 0.0, w = 0.0, length = 0.0;
    // Three zero draws would give no direction; draw again (practically never).
    do {
      u = rand01();
      v = rand01();
      w = rand01();
      length = std::sqrt(u * u + v * v + w * w);
    } while (length == 0.0);
    // Dividing by length puts the site at distance R from the origin.
    sites.emplace_back(R * u / length, R * v / length, R * w / length);
  }
}

void StructureGenerator::Initialization_incremental(int, const std::string& file) {
  std::printf("Initializing incremental structures from [ %s ]...\n", file.c_str());
  sites.clear();
}

void StructureGenerator::RandomCluster(const Formula& formula, Cluster& cluster) {
  // Summed in long long, since several large counts together could overflow an int.
  long long total = 0;
  for (const auto& entry : formula) total += entry.second;
  const int N = static_cast<int>(total);
  if (total > static_cast<long long>(sites.size())) {
    RunStatus::ErrorTermination(
        "The number of atoms (%d) is larger than that of the coordinates (%d) here.", N,
        static_cast<int>(sites.size()));
  }
  std::vector<std::string> symbols;
  symbols.reserve(N);
  // Symbols are laid out in the formula's order, for example C, C, H for two C and one H. Every
  // random structure of a formula thus has the same element at the same index, which splicing by
  // index relies on.
  for (const auto& [symbol, count] : formula) symbols.insert(symbols.end(), count, symbol);

  // A Fisher-Yates shuffle over all sites, not just the N used. It starts from the order the
  // previous call left, and it takes one random number per site after the first, whatever N is.
  for (std::size_t i = 1; i < sites.size(); ++i) {
    const std::size_t j = static_cast<std::size_t>(platformrand()) % (i + 1);
    std::swap(sites[i], sites[j]);
  }
  std::vector<double> x;
  x.reserve(3 * static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    x.push_back(sites[k].x);
    x.push_back(sites[k].y);
    x.push_back(sites[k].z);
  }
  cluster.SetN(N);
  cluster.SetSymbols(symbols);
  cluster.SetX(x);
  cluster.SetEnergy(0.0);
}

// Until the pool is full this is just RandomCluster. The formula serves that fallback only; a
// spliced child takes its size and symbols from the first parent.
void StructureGenerator::RationCluster(const Formula& formula, Cluster& cluster) {
  if (static_cast<int>(samples.size()) < TrainSetSize) {
    RandomCluster(formula, cluster);
    return;
  }
  const double S = static_cast<double>(samples.size());
  const double u1 = rand01();
  const double u2 = rand01();
  // With S = 10 and u1 = 0.37 the index is 3; rand01 must stay below 1 for it to be in range. Both
  // draws may pick the same sample. The parents are copies, so MoveSC leaves the pool untouched.
  Cluster one = samples[static_cast<std::size_t>(std::floor(S * u1))];
  Cluster two = samples[static_cast<std::size_t>(std::floor(S * u2))];
  one.MoveSC();
  two.MoveSC();
  const int N = one.GetN();
  // For N = 10 and a draw of 0.46, k is 4 and the first 12 coordinates come from parent one. A k
  // of 0 leaves parent two's coordinates whole.
  const int k = static_cast<int>(std::floor(rand01() * N));
  // Atoms 0 ... k-1 of parent one, the rest of parent two. Samples of one run
  // share their formula; should two ever differ in size, SetX refuses the child.
  std::vector<double> x = two.GetX();
  for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(k) && i < x.size(); ++i) {
    x[i] = one.GetX()[i];
  }
  const std::vector<std::string> symbols = one.GetSymbols();
  cluster.SetN(N);
  cluster.SetSymbols(symbols);
  cluster.SetX(x);
  cluster.SetEnergy(0.0);
}

void StructureGenerator::OneCluster(const Formula& formula, Cluster& cluster) {
  // This number is drawn even while the pool is too small, when both branches end in
  // RandomCluster.
  if (rand01() < 0.8) {
    RandomCluster(formula, cluster);
  } else {
    RationCluster(formula, cluster);
  }
}

void StructureGenerator::AddSample(const Cluster& cluster) {
  samples.push_back(cluster);
  // Up to TrainSetSize samples stay in order of arrival. The eleventh triggers the sort and the
  // last one is dropped, which may be the newcomer itself.
  if (static_cast<int>(samples.size()) > TrainSetSize) {
    SortByEnergy(samples);
    samples.pop_back();
  }
}

}  // namespace melliflux
