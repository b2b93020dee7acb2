#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDKERNELS_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDKERNELS_H

// Building blocks of the analytic energy kernels. A kernel visits the pairs
// row by row, atom i against j = i+1 ... N-1, in blocks of vector lanes: the
// configuration is copied into structure-of-arrays form, the pair constants
// of a row lie next to each other in pair order, atom i's gradient stays in
// registers and atom j's is updated in place. The lanes are explicit (GCC
// and Clang vector extensions) rather than left to the auto-vectorizer, so
// that short rows cost no scalar remainder loop: a row's last block runs in
// full lanes, the lanes past its end either fed zero pair constants, which
// make them add exact zeros, or masked out. libm's exp and log stay scalar,
// so lane versions of them are given here.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace melliflux::kernels {

// Number of unordered pairs of n atoms.
inline std::size_t PairCount(int n) {
  return n < 2 ? 0 : static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2;
}

// Pair number of atoms i < j of n in the order (0,1), (0,2), ..., (0,n-1),
// (1,2), ..., (n-2,n-1).
inline std::size_t PairNumber(int n, int i, int j) {
  const std::size_t si = static_cast<std::size_t>(i);
  return si * static_cast<std::size_t>(n) - si * (si + 1) / 2 + static_cast<std::size_t>(j - i - 1);
}

// Heap blocks of large clusters' scratch, kept per thread for the next call:
// once a thread has evaluated a structure of some size, later evaluations of
// it allocate nothing.
class ScratchPool {
 public:
  struct Block {
    std::unique_ptr<double[]> data;
    std::size_t capacity = 0;
  };

  static Block Take(std::size_t count) {
    std::vector<Block>& free = Free();
    for (std::size_t k = free.size(); k-- > 0;) {
      if (free[k].capacity >= count) {
        Block b = std::move(free[k]);
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(k));
        return b;
      }
    }
    return Block{std::unique_ptr<double[]>(new double[count]), count};
  }
  static void Give(Block b) { Free().push_back(std::move(b)); }

 private:
  static std::vector<Block>& Free() {
    thread_local std::vector<Block> free;
    return free;
  }
};

// Per-call scratch doubles: on the stack for small clusters, from the
// thread's pool beyond, so each call owns its own and none allocates once a
// thread has warmed up.
template <std::size_t StackDoubles>
class Scratch {
 public:
  explicit Scratch(std::size_t count) {
    if (count > StackDoubles) {
      heap_ = ScratchPool::Take(count);
      data_ = heap_.data.get();
    }
  }
  ~Scratch() {
    if (heap_.data) ScratchPool::Give(std::move(heap_));
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  double* Data() { return data_; }

 private:
  alignas(64) double stack_[StackDoubles];
  ScratchPool::Block heap_;
  double* data_ = stack_;
};

// ---------------------------------------------------------------------------
// Lanes: the doubles of one vector register, four with AVX, two with SSE2.
// (Eight-lane AVX-512 registers do not pay here: rows of a 38-atom cluster
// are too short to fill them.)

#if defined(__AVX__)
constexpr int kLanes = 4;
#else
constexpr int kLanes = 2;
#endif
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
// Lane masks (all bits set = true), as comparisons of Lanes produce them.
typedef std::int64_t LaneMask __attribute__((vector_size(kLanes * sizeof(double))));
typedef std::uint64_t LaneBits __attribute__((vector_size(kLanes * sizeof(double))));

[[gnu::always_inline]] inline Lanes Splat(double v) { return Lanes{} + v; }

[[gnu::always_inline]] inline Lanes LoadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void StoreLanes(double* p, const Lanes& v) {
  std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline double SumLanes(const Lanes& v) {
  double s = 0.0;
  for (int l = 0; l < kLanes; ++l) s += v[l];
  return s;
}

[[gnu::always_inline]] inline LaneBits BitsOf(const Lanes& v) {
  LaneBits b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

[[gnu::always_inline]] inline Lanes LanesOf(const LaneBits& b) {
  Lanes v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// v where mask is set, +0.0 elsewhere (also where v is NaN or infinite).
[[gnu::always_inline]] inline Lanes Keep(const LaneMask& mask, const Lanes& v) {
  LaneBits m;
  std::memcpy(&m, &mask, sizeof m);
  return LanesOf(BitsOf(v) & m);
}

// Lane l set where l < count.
[[gnu::always_inline]] inline LaneMask FirstLanes(int count) {
  Lanes index;
  for (int l = 0; l < kLanes; ++l) index[l] = l;
  return index < Splat(static_cast<double>(count));
}

[[gnu::always_inline]] inline bool AnyLane(const LaneMask& mask) {
  bool any = false;
  for (int l = 0; l < kLanes; ++l) any = any || mask[l] != 0;
  return any;
}

// One vector instruction where errno is not kept (-fno-math-errno).
[[gnu::always_inline]] inline Lanes SqrtLanes(const Lanes& v) {
  Lanes r;
  for (int l = 0; l < kLanes; ++l) r[l] = std::sqrt(v[l]);
  return r;
}

// A row of len pairs rounded up to whole lanes.
inline std::size_t PaddedRow(int len) {
  return static_cast<std::size_t>((len + kLanes - 1) / kLanes * kLanes);
}

namespace detail {

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer
// and leaves that integer in the low bits of the sum.
constexpr double kShift = 0x1.8p52;
constexpr std::uint64_t kShiftBits = 0x4338000000000000ULL;
// ln 2 split so that k * kLn2Hi is exact for every exponent k.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;

// 2^k for integral k with |k| <= 1022.
[[gnu::always_inline]] inline Lanes Pow2(const Lanes& k) {
  return LanesOf((BitsOf(k + kShift) - kShiftBits + 1023) << 52);
}

}  // namespace detail

// e^x in each lane within two units in the last place, overflowing to
// infinity. Results below the normal range (x < -708) are flushed to zero:
// producing subnormal numbers costs a microcode assist of a hundred cycles
// or more, and such terms lie far below the rounding of any sum they enter.
[[gnu::always_inline]] inline Lanes ExpLanes(Lanes x) {
  using namespace detail;
  constexpr double kLog2e = 0x1.71547652b82fep0;
  const LaneMask tiny = x < Splat(-708.0);
  x = tiny ? Splat(0.0) : x;
  x = x > Splat(710.0) ? Splat(710.0) : x;
  const Lanes k = (x * kLog2e + kShift) - kShift;
  const Lanes r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
  // Taylor series to r^13 (truncation below 5e-18 on that interval),
  // evaluated in Estrin's scheme: a dependency chain of four steps instead
  // of Horner's thirteen.
  const Lanes r2 = r * r;
  const Lanes r4 = r2 * r2;
  const Lanes r8 = r4 * r4;
  const Lanes a0 = 1.0 + r;
  const Lanes a1 = 1.0 / 2.0 + r * (1.0 / 6.0);
  const Lanes a2 = 1.0 / 24.0 + r * (1.0 / 120.0);
  const Lanes a3 = 1.0 / 720.0 + r * (1.0 / 5040.0);
  const Lanes a4 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
  const Lanes a5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
  const Lanes a6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
  const Lanes b0 = a0 + r2 * a1;
  const Lanes b1 = a2 + r2 * a3;
  const Lanes b2 = a4 + r2 * a5;
  const Lanes p = (b0 + r4 * b1) + r8 * (b2 + r4 * a6);
  // 2^k in two factors, so that k = 1024 (a result just below the overflow
  // threshold) needs no special case.
  const Lanes k1 = (k * 0.5 + kShift) - kShift;
  return Keep(~tiny, p * Pow2(k1) * Pow2(k - k1));
}

// Natural logarithm in each lane of a positive, normal, finite x, within
// two units in the last place.
[[gnu::always_inline]] inline Lanes LogLanes(const Lanes& x) {
  using namespace detail;
  // x = z * 2^k with z in [sqrt(1/2), sqrt(2)).
  constexpr std::uint64_t kOffset = 0x3fe6a09e667f3bcdULL;  // sqrt(1/2)
  const LaneBits ix = BitsOf(x);
  const LaneBits tmp = ix - kOffset;
  // The arithmetic shift tmp >> 52, done as a logical one on a biased value.
  const LaneBits biased = (tmp + (std::uint64_t{2048} << 52)) >> 52;  // k + 2048
  const Lanes k = LanesOf(biased - 2048 + kShiftBits) - kShift;
  const Lanes z = LanesOf(ix - (tmp & (std::uint64_t{0xfff} << 52)));
  // log z = 2 atanh(f) = 2f + 2f^3/3 + 2f^5/5 + ..., |f| <= 0.1716.
  const Lanes f = (z - 1.0) / (z + 1.0);
  const Lanes s = f * f;
  // 2/3 + 2/5 s + ... + 2/23 s^10, in Estrin's scheme as in ExpLanes.
  const Lanes s2 = s * s;
  const Lanes s4 = s2 * s2;
  const Lanes s8 = s4 * s4;
  const Lanes a0 = 2.0 / 3.0 + s * (2.0 / 5.0);
  const Lanes a1 = 2.0 / 7.0 + s * (2.0 / 9.0);
  const Lanes a2 = 2.0 / 11.0 + s * (2.0 / 13.0);
  const Lanes a3 = 2.0 / 15.0 + s * (2.0 / 17.0);
  const Lanes a4 = 2.0 / 19.0 + s * (2.0 / 21.0);
  const Lanes q = ((a0 + s2 * a1) + s4 * (a2 + s2 * a3)) + s8 * (a4 + s2 * (2.0 / 23.0));
  const Lanes logz = 2.0 * f + f * s * q;
  return k * kLn2Hi + (logz + k * kLn2Lo);
}

// t^n in each lane for a small natural n, by repeated squaring: a few
// products, against an exponential and a logarithm for a general power.
[[gnu::always_inline]] inline Lanes PowLanes(Lanes t, unsigned n) {
  Lanes result = Splat(1.0);
  while (n != 0) {
    if (n & 1u) result *= t;
    n >>= 1;
    if (n != 0) t *= t;
  }
  return result;
}

// n when x is a whole number in [0, 64], else -1: the exponents for which
// PowLanes replaces a general power.
inline int SmallWholeNumber(double x) {
  return x >= 0.0 && x <= 64.0 && std::floor(x) == x ? static_cast<int>(x) : -1;
}

// ---------------------------------------------------------------------------
// Configuration and per-pair constants in kernel layout.

// Structure-of-arrays copy of a configuration with its gradient
// accumulators, plus `extra` arrays for the kernel's own use. Every array
// has kLanes slots past the last atom, so that the last lane block of a row
// can be loaded whole: the coordinates there lie far outside the cluster, so
// the lanes past a row's end work on ordinary, finite distances.
class AtomArrays {
 public:
  AtomArrays(const std::vector<double>& x, int n, int extra = 0)
      : n_(static_cast<std::size_t>(n)),
        stride_(n_ + kLanes),
        buffer_(stride_ * static_cast<std::size_t>(6 + extra)) {
    double* base = buffer_.Data();
    X = base;
    Y = X + stride_;
    Z = Y + stride_;
    GX = Z + stride_;
    GY = GX + stride_;
    GZ = GY + stride_;
    extra_ = GZ + stride_;
    for (std::size_t i = 0; i < n_; ++i) {
      X[i] = x[3 * i];
      Y[i] = x[3 * i + 1];
      Z[i] = x[3 * i + 2];
    }
    double extent = 0.0;
    const double* c = x.data();
#pragma omp simd reduction(max : extent)
    for (std::size_t k = 0; k < 3 * n_; ++k) extent = std::max(extent, std::fabs(c[k]));
    for (std::size_t i = n_; i < stride_; ++i) {
      X[i] = 2.0 * extent + 1000.0 * static_cast<double>(i - n_ + 1);
      Y[i] = Z[i] = 0.0;
    }
    for (std::size_t i = 0; i < stride_; ++i) GX[i] = GY[i] = GZ[i] = 0.0;
  }
  AtomArrays(const AtomArrays&) = delete;
  AtomArrays& operator=(const AtomArrays&) = delete;

  // Extra array k (0-based) of N + kLanes doubles, uninitialised.
  double* ExtraArray(int k) { return extra_ + static_cast<std::size_t>(k) * stride_; }

  // Multiplies the accumulated gradient by scale and writes it into g,
  // x, y, z of each atom in turn.
  void StoreGradient(double scale, std::vector<double>& g) const {
    for (std::size_t i = 0; i < n_; ++i) {
      g[3 * i] = scale * GX[i];
      g[3 * i + 1] = scale * GY[i];
      g[3 * i + 2] = scale * GZ[i];
    }
  }

  double* X;
  double* Y;
  double* Z;
  double* GX;
  double* GY;
  double* GZ;

 private:
  std::size_t n_;
  std::size_t stride_;
  double* extra_;
  // 250 atoms with two extra arrays fit on the stack (16 KiB).
  Scratch<2048> buffer_;
};

// Per-pair constants, K per pair, in pair order (1,2), (1,3), ..., (N-1,N).
// Row i (the pairs (i, j > i)) holds each of its K constants as one run of
// PaddedRow(N-1-i) values. The padding is zero: kernels that run a row's
// last block unmasked rely on zero constants adding nothing.
template <int K>
class PairRows {
 public:
  // constants(i, j, out) writes the K constants of the pair (i, j), i < j.
  template <class Constants>
  void Build(int n, Constants constants) {
    std::size_t size = 0;
    for (int i = 0; i < n - 1; ++i) size += K * PaddedRow(n - 1 - i);
    data_.assign(size, 0.0);
    double* row = data_.data();
    double c[K > 0 ? K : 1];
    for (int i = 0; i < n - 1; ++i) {
      const std::size_t padded = PaddedRow(n - 1 - i);
      for (int j = i + 1; j < n; ++j) {
        constants(i, j, c);
        for (int k = 0; k < K; ++k) row[k * padded + static_cast<std::size_t>(j - i - 1)] = c[k];
      }
      row += K * padded;
    }
  }

  const double* Data() const { return data_.data(); }

 private:
  std::vector<double> data_;
};

// Visits the lane blocks of a row of len pairs in order: block(k, inside)
// for the lanes of pairs k ... k+kLanes-1 of the row, inside marking those
// that exist. Without MaskTail every block gets all lanes: the padding of
// the row then has to contribute exact zeros by itself (zero constants).
template <bool MaskTail, class Block>
[[gnu::always_inline]] inline void ForEachBlock(int len, Block block) {
  if constexpr (MaskTail) {
    int k = 0;
    for (; k + kLanes <= len; k += kLanes) block(k, ~LaneMask{});
    if (k < len) block(k, FirstLanes(len - k));
  } else {
    const int padded = static_cast<int>(PaddedRow(len));
    for (int k = 0; k < padded; k += kLanes) block(k, ~LaneMask{});
  }
}

// Lane sums kept per atom (kLanes doubles each) added to an axis of the
// gradient; a plain loop, which the compiler vectorizes.
inline void AddLaneSums(int n, const double* sums, double* gradient) {
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int l = 0; l < kLanes; ++l) s += sums[static_cast<std::size_t>(kLanes) * i + l];
    gradient[i] += s;
  }
}

// ---------------------------------------------------------------------------
// Drivers.

// Energy and gradient of a pair potential. pair(r2, c, e, h) gets the
// squared distances and the K constants of a lane block, sets the pair
// energies e and h, where scale * h = dE/dr / r, and returns the lanes in
// which the configuration must be rejected (a close-contact guard). When a
// row has such a lane PairSum returns false and leaves g alone; otherwise
// it sets energy and the gradient (g must hold 3N entries) and returns true.
// MaskTail as for ForEachBlock.
template <bool MaskTail, int K, class PairTerms>
bool PairSum(const std::vector<double>& x, int n, const PairRows<K>& table, double scale,
             PairTerms pair, double& energy, std::vector<double>& g) {
  AtomArrays a(x, n);
  // Local copies: the lane stores below could otherwise alias a's members.
  const double* const X = a.X;
  const double* const Y = a.Y;
  const double* const Z = a.Z;
  double* const GX = a.GX;
  double* const GY = a.GY;
  double* const GZ = a.GZ;
  // Lane sums of atom i's gradient, reduced across lanes after the rows.
  Scratch<1024> rowSums(3 * kLanes * static_cast<std::size_t>(n));
  double* const SX = rowSums.Data();
  double* const SY = SX + static_cast<std::size_t>(kLanes) * n;
  double* const SZ = SY + static_cast<std::size_t>(kLanes) * n;

  Lanes sum = {};
  const double* row = table.Data();
  for (int i = 0; i < n - 1; ++i) {
    const Lanes xi = Splat(X[i]), yi = Splat(Y[i]), zi = Splat(Z[i]);
    Lanes gxi = {}, gyi = {}, gzi = {};
    LaneMask reject = {};
    const int len = n - 1 - i;
    const int padded = static_cast<int>(PaddedRow(len));
    ForEachBlock<MaskTail>(len, [&](int k, const LaneMask& inside) {
      const int j = i + 1 + k;
      const Lanes dx = xi - LoadLanes(X + j);
      const Lanes dy = yi - LoadLanes(Y + j);
      const Lanes dz = zi - LoadLanes(Z + j);
      Lanes c[K > 0 ? K : 1];
      for (int q = 0; q < K; ++q) c[q] = LoadLanes(row + q * padded + k);
      Lanes e, h;
      reject |= pair(dx * dx + dy * dy + dz * dz, c, e, h) & inside;
      e = Keep(inside, e);
      h = Keep(inside, h);
      sum += e;
      gxi += h * dx;
      gyi += h * dy;
      gzi += h * dz;
      StoreLanes(GX + j, LoadLanes(GX + j) - h * dx);
      StoreLanes(GY + j, LoadLanes(GY + j) - h * dy);
      StoreLanes(GZ + j, LoadLanes(GZ + j) - h * dz);
    });
    if (AnyLane(reject)) return false;
    StoreLanes(SX + kLanes * i, gxi);
    StoreLanes(SY + kLanes * i, gyi);
    StoreLanes(SZ + kLanes * i, gzi);
    row += K * padded;
  }
  AddLaneSums(n - 1, SX, GX);
  AddLaneSums(n - 1, SY, GY);
  AddLaneSums(n - 1, SZ, GZ);
  a.StoreGradient(scale, g);
  energy = SumLanes(sum);
  return true;
}

// Energy and gradient of a density (embedded-atom-like) potential
//   E = sum over pairs of repulsionWeight * R_ij  -  sum_i sqrt(sum_{j != i} Q_ij).
// terms(r2, c, R, Q, W) gives a lane block's pair terms R and Q and a factor
// W; gamma(c, R, Q, W, s) gives dE/dr / r of the pairs from those and
// s = 1/rho_i + 1/rho_j. The pair terms are kept in per-call scratch between
// the pass that sums the densities and the pass that needs them complete.
// The lanes past a row's end are masked out: on their zero constants a
// general power takes the logarithm of zero and may overflow to infinity or
// NaN, which an unmasked sum would carry into every energy. An atom whose
// density is zero (every density term zero or underflowed) gets no band
// force: Q_ij / rho_i tends to zero with the density, where 1/rho_i alone
// would turn 0 * infinity into NaN. g must hold 3N entries.
template <int K, class PairTerms, class PairGamma>
double DensitySum(const std::vector<double>& x, int n, const PairRows<K>& table,
                  double repulsionWeight, PairTerms terms, PairGamma gamma,
                  std::vector<double>& g) {
  AtomArrays a(x, n, 2);
  const double* const X = a.X;
  const double* const Y = a.Y;
  const double* const Z = a.Z;
  double* const GX = a.GX;
  double* const GY = a.GY;
  double* const GZ = a.GZ;
  double* const density = a.ExtraArray(0);
  double* const inverseRho = a.ExtraArray(1);
  std::size_t padded = 0;
  for (int i = 0; i < n - 1; ++i) padded += PaddedRow(n - 1 - i);
  // R, Q and W of every pair, in the padded row layout of the table.
  Scratch<4096> pairScratch(3 * padded);
  double* const R = pairScratch.Data();
  double* const Q = R + padded;
  double* const W = Q + padded;
  for (int i = 0; i < n + kLanes; ++i) density[i] = 0.0;

  // Pass 1: pair terms, the repulsion and the density sums.
  Lanes repulsion = {};
  const double* row = table.Data();
  std::size_t at = 0;  // start of row i in R, Q, W
  for (int i = 0; i < n - 1; ++i) {
    const Lanes xi = Splat(X[i]), yi = Splat(Y[i]), zi = Splat(Z[i]);
    Lanes densityI = {};
    const int len = n - 1 - i;
    const int rowPadded = static_cast<int>(PaddedRow(len));
    ForEachBlock<true>(len, [&](int k, const LaneMask& inside) {
      const int j = i + 1 + k;
      const Lanes dx = xi - LoadLanes(X + j);
      const Lanes dy = yi - LoadLanes(Y + j);
      const Lanes dz = zi - LoadLanes(Z + j);
      Lanes c[K];
      for (int q = 0; q < K; ++q) c[q] = LoadLanes(row + q * rowPadded + k);
      Lanes r, qd, w;
      terms(dx * dx + dy * dy + dz * dz, c, r, qd, w);
      r = Keep(inside, r);
      qd = Keep(inside, qd);
      w = Keep(inside, w);
      StoreLanes(R + at + k, r);
      StoreLanes(Q + at + k, qd);
      StoreLanes(W + at + k, w);
      repulsion += r;
      densityI += qd;
      StoreLanes(density + j, LoadLanes(density + j) + qd);
    });
    density[i] += SumLanes(densityI);
    row += K * rowPadded;
    at += static_cast<std::size_t>(rowPadded);
  }

  // Pass 2: the densities.
  double band = 0.0;
  for (int i = 0; i < n; ++i) {
    const double rho = std::sqrt(density[i]);
    band += rho;
    inverseRho[i] = rho > 0.0 ? 1.0 / rho : 0.0;
  }
  for (int i = n; i < n + kLanes; ++i) inverseRho[i] = 0.0;

  // Pass 3: the gradient, atom i's lane sums reduced after the rows.
  Scratch<1024> rowSums(3 * kLanes * static_cast<std::size_t>(n));
  double* const SX = rowSums.Data();
  double* const SY = SX + static_cast<std::size_t>(kLanes) * n;
  double* const SZ = SY + static_cast<std::size_t>(kLanes) * n;
  row = table.Data();
  at = 0;
  for (int i = 0; i < n - 1; ++i) {
    const Lanes xi = Splat(X[i]), yi = Splat(Y[i]), zi = Splat(Z[i]);
    const Lanes invI = Splat(inverseRho[i]);
    Lanes gxi = {}, gyi = {}, gzi = {};
    const int len = n - 1 - i;
    const int rowPadded = static_cast<int>(PaddedRow(len));
    ForEachBlock<true>(len, [&](int k, const LaneMask& inside) {
      const int j = i + 1 + k;
      const Lanes dx = xi - LoadLanes(X + j);
      const Lanes dy = yi - LoadLanes(Y + j);
      const Lanes dz = zi - LoadLanes(Z + j);
      Lanes c[K];
      for (int q = 0; q < K; ++q) c[q] = LoadLanes(row + q * rowPadded + k);
      const Lanes h = Keep(inside, gamma(c, LoadLanes(R + at + k), LoadLanes(Q + at + k),
                                         LoadLanes(W + at + k), invI + LoadLanes(inverseRho + j)));
      gxi += h * dx;
      gyi += h * dy;
      gzi += h * dz;
      StoreLanes(GX + j, LoadLanes(GX + j) - h * dx);
      StoreLanes(GY + j, LoadLanes(GY + j) - h * dy);
      StoreLanes(GZ + j, LoadLanes(GZ + j) - h * dz);
    });
    StoreLanes(SX + kLanes * i, gxi);
    StoreLanes(SY + kLanes * i, gyi);
    StoreLanes(SZ + kLanes * i, gzi);
    row += K * rowPadded;
    at += static_cast<std::size_t>(rowPadded);
  }
  AddLaneSums(n - 1, SX, GX);
  AddLaneSums(n - 1, SY, GY);
  AddLaneSums(n - 1, SZ, GZ);
  a.StoreGradient(1.0, g);
  return repulsionWeight * SumLanes(repulsion) - band;
}

}  // namespace melliflux::kernels

#endif
