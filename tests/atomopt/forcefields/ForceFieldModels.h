#ifndef MELLIFLUX_TESTS_ATOMOPT_FORCEFIELDS_FORCEFIELDMODELS_H
#define MELLIFLUX_TESTS_ATOMOPT_FORCEFIELDS_FORCEFIELDMODELS_H

// Test models of the nine analytic potentials: parameter values, the text of
// their parameter file, and a plain evaluation written straight from the
// formulas (pair by pair, std::pow and std::exp, the pair number from its
// closed formula, derivatives derived anew) to hold the optimized kernels
// against.

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ForceFieldTable.h"

namespace melliflux::test {

// A plain evaluation, with the sums of absolute values of the terms that
// make up the energy and each gradient entry: the scale of their rounding.
struct Plain {
  double energy = 0.0;
  std::vector<double> gradient;
  double energyScale = 0.0;
  std::vector<double> gradientScale;
};

struct Model {
  std::string type;  // name in the force-field table
  int n = 0;
  std::string text;  // parameter file
  std::function<Plain(const std::vector<double>&)> evaluate;
};

// Full precision, so the file holds exactly the model's doubles.
inline std::string Num(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

inline std::string Line(std::initializer_list<double> values) {
  std::string line;
  for (double v : values) line += (line.empty() ? "" : " ") + Num(v);
  return line + "\n";
}

// Pair number of atoms i != j of n: the closed formula, smaller index first.
inline std::size_t PairIndex(int n, int i, int j) {
  const int a = std::min(i, j), b = std::max(i, j);
  return static_cast<std::size_t>(b + a * (2 * n - a - 3) / 2 - 1);
}

// Sum over pairs i < j of term(i, j, r, e, dEdr), which returns false for a
// pair that contributes nothing.
template <class Term>
Plain PairwisePlain(const std::vector<double>& x, Term term) {
  const int n = static_cast<int>(x.size() / 3);
  Plain out;
  out.gradient.assign(x.size(), 0.0);
  out.gradientScale.assign(x.size(), 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = x[3 * i + k] - x[3 * j + k];
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      double e = 0.0, dEdr = 0.0;
      if (!term(i, j, r, e, dEdr)) continue;
      out.energy += e;
      out.energyScale += std::fabs(e);
      for (int k = 0; k < 3; ++k) {
        const double c = dEdr * d[k] / r;
        out.gradient[3 * i + k] += c;
        out.gradient[3 * j + k] -= c;
        out.gradientScale[3 * i + k] += std::fabs(c);
        out.gradientScale[3 * j + k] += std::fabs(c);
      }
    }
  }
  return out;
}

inline Model LennardJonesModel(std::vector<double> sigma, std::vector<double> epsilon) {
  Model m{"LennardJones", static_cast<int>(sigma.size()), "", nullptr};
  m.text = std::to_string(m.n) + "\n";
  for (int i = 0; i < m.n; ++i) m.text += Line({sigma[i], epsilon[i]});
  m.evaluate = [sigma, epsilon](const std::vector<double>& x) {
    return PairwisePlain(x, [&](int i, int j, double r, double& e, double& dEdr) {
      const double s = std::sqrt(sigma[i] * sigma[j]) / r;
      const double eps = std::sqrt(epsilon[i] * epsilon[j]);
      e = 4.0 * eps * (std::pow(s, 12) - std::pow(s, 6));
      dEdr = 4.0 * eps * (-12.0 * std::pow(s, 12) + 6.0 * std::pow(s, 6)) / r;
      return true;
    });
  };
  return m;
}

inline Model CoulombLennardJonesModel(std::vector<double> q, std::vector<double> sigma,
                                      std::vector<double> epsilon) {
  Model m{"CoulombLennardJones", static_cast<int>(q.size()), "", nullptr};
  m.text = std::to_string(m.n) + "\n";
  for (int i = 0; i < m.n; ++i) m.text += Line({q[i], sigma[i], epsilon[i]});
  m.evaluate = [q, sigma, epsilon](const std::vector<double>& x) {
    return PairwisePlain(x, [&](int i, int j, double r, double& e, double& dEdr) {
      const double s = std::sqrt(sigma[i] * sigma[j]) / r;
      const double eps = std::sqrt(epsilon[i] * epsilon[j]);
      e = 4.0 * eps * (std::pow(s, 12) - std::pow(s, 6)) + q[i] * q[j] / r;
      dEdr = 4.0 * eps * (-12.0 * std::pow(s, 12) + 6.0 * std::pow(s, 6)) / r -
             q[i] * q[j] / (r * r);
      return true;
    });
  };
  return m;
}

// Per-pair parameters are given by a function of the pair (i, j), i < j, and
// written to the file in pair order.
using PairParameters = std::function<std::vector<double>(int i, int j)>;

inline std::string PairLines(int n, const PairParameters& parameters) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      std::string line;
      for (double v : parameters(i, j)) line += (line.empty() ? "" : " ") + Num(v);
      text += line + "\n";
    }
  }
  return text;
}

// The per-pair table a file in pair order amounts to, looked up by the
// closed pair-number formula.
inline std::vector<std::vector<double>> PairTable(int n, const PairParameters& parameters) {
  std::vector<std::vector<double>> table(n < 2 ? 0 : static_cast<std::size_t>(n) * (n - 1) / 2);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) table[PairIndex(n, i, j)] = parameters(i, j);
  }
  return table;
}

inline Model MorseModel(int n, double power, const PairParameters& pairs) {
  Model m{"Morse", n, std::to_string(n) + "\n" + Num(power) + "\n" + PairLines(n, pairs), nullptr};
  const auto table = PairTable(n, pairs);
  m.evaluate = [n, power, table](const std::vector<double>& x) {
    return PairwisePlain(x, [&](int i, int j, double r, double& e, double& dEdr) {
      const auto& c = table[PairIndex(n, i, j)];  // epsilon beta r0
      const double u = std::exp(-c[1] * (r - c[2]));
      e = c[0] * (std::pow(u, power) - power * u);
      dEdr = c[0] * (power * std::pow(u, power) * -c[1] + power * c[1] * u);
      return true;
    });
  };
  return m;
}

inline constexpr double kCoulombEvAngstrom = 14.39964489639186;

inline Model CoulombBornMayerModel(std::vector<double> q, const PairParameters& pairs) {
  const int n = static_cast<int>(q.size());
  Model m{"CoulombBornMayer", n, std::to_string(n) + "\n", nullptr};
  for (double v : q) m.text += Line({v});
  m.text += PairLines(n, pairs);
  const auto table = PairTable(n, pairs);
  m.evaluate = [n, q, table](const std::vector<double>& x) {
    Plain out = PairwisePlain(x, [&](int i, int j, double r, double& e, double& dEdr) {
      const auto& c = table[PairIndex(n, i, j)];  // B rho
      const double k = kCoulombEvAngstrom;
      e = k * q[i] * q[j] / r + c[0] * std::exp(-r / c[1]);
      dEdr = -k * q[i] * q[j] / (r * r) - c[0] / c[1] * std::exp(-r / c[1]);
      return true;
    });
    // Any pair closer than 0.5 marks a failed configuration.
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const double dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1],
                     dz = x[3 * i + 2] - x[3 * j + 2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.5) {
          Plain failed;
          failed.energy = 99999999.0;
          failed.energyScale = 99999999.0;
          failed.gradient.assign(x.size(), 0.0);
          failed.gradientScale.assign(x.size(), 0.0);
          return failed;
        }
      }
    }
    return out;
  };
  return m;
}

inline Model CoulombMorseRepulsionModel(std::vector<double> q, const PairParameters& pairs) {
  const int n = static_cast<int>(q.size());
  Model m{"CoulombMorseRepulsion", n, std::to_string(n) + "\n", nullptr};
  for (double v : q) m.text += Line({v});
  m.text += PairLines(n, pairs);
  const auto table = PairTable(n, pairs);
  m.evaluate = [n, q, table](const std::vector<double>& x) {
    return PairwisePlain(x, [&](int i, int j, double r, double& e, double& dEdr) {
      const auto& c = table[PairIndex(n, i, j)];  // D alpha rho C
      const double f = std::exp(-c[1] * (r - c[2]));
      e = q[i] * q[j] / r + c[0] * (f * f - 2.0 * f) + c[3] / std::pow(r, 12);
      dEdr = -q[i] * q[j] / (r * r) + c[0] * (-2.0 * c[1] * f * f + 2.0 * c[1] * f) -
             12.0 * c[3] / std::pow(r, 13);
      return true;
    });
  };
  return m;
}

// E = sum_i [ w sum_{j != i} R_ij - sqrt(sum_{j != i} Q_ij) ] over ordered
// pairs; terms(pair, r, R, dRdr, Q, dQdr).
template <class Terms>
Plain DensityPlain(const std::vector<double>& x, double w, Terms terms) {
  const int n = static_cast<int>(x.size() / 3);
  Plain out;
  out.gradient.assign(x.size(), 0.0);
  out.gradientScale.assign(x.size(), 0.0);
  std::vector<double> rho(n, 0.0);
  auto distance = [&](int i, int j) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += (x[3 * i + k] - x[3 * j + k]) * (x[3 * i + k] - x[3 * j + k]);
    return std::sqrt(s);
  };
  for (int i = 0; i < n; ++i) {
    double density = 0.0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      double R, dR, Q, dQ;
      terms(PairIndex(n, i, j), distance(i, j), R, dR, Q, dQ);
      out.energy += w * R;
      out.energyScale += std::fabs(w * R);
      density += Q;
    }
    rho[i] = std::sqrt(density);
    out.energy -= rho[i];
    out.energyScale += rho[i];
  }
  // dE/dr_ij of the unordered pair: 2 w dR/dr - (dQ/dr) (1/(2 rho_i) + 1/(2 rho_j)).
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double r = distance(i, j);
      double R, dR, Q, dQ;
      terms(PairIndex(n, i, j), r, R, dR, Q, dQ);
      const double dEdr = 2.0 * w * dR - dQ * (0.5 / rho[i] + 0.5 / rho[j]);
      for (int k = 0; k < 3; ++k) {
        const double c = dEdr * (x[3 * i + k] - x[3 * j + k]) / r;
        out.gradient[3 * i + k] += c;
        out.gradientScale[3 * i + k] += std::fabs(c);
      }
    }
  }
  return out;
}

inline Model GuptaModel(int n, const PairParameters& pairs) {
  Model m{"Gupta", n, std::to_string(n) + "\n" + PairLines(n, pairs), nullptr};
  const auto table = PairTable(n, pairs);
  m.evaluate = [table](const std::vector<double>& x) {
    return DensityPlain(x, 1.0, [&](std::size_t k, double r, double& R, double& dR, double& Q,
                                    double& dQ) {
      const auto& c = table[k];  // A xi d p q
      R = c[0] * std::exp(-c[3] * (r / c[2] - 1.0));
      dR = -c[3] / c[2] * R;
      Q = c[1] * c[1] * std::exp(-2.0 * c[4] * (r / c[2] - 1.0));
      dQ = -2.0 * c[4] / c[2] * Q;
    });
  };
  return m;
}

inline Model SuttonChenModel(int n, double p, double q, const PairParameters& pairs) {
  Model m{"SuttonChen", n, std::to_string(n) + "\n" + Line({p, q}) + PairLines(n, pairs),
          nullptr};
  const auto table = PairTable(n, pairs);
  m.evaluate = [table, p, q](const std::vector<double>& x) {
    return DensityPlain(x, 0.5, [&](std::size_t k, double r, double& R, double& dR, double& Q,
                                    double& dQ) {
      const auto& c = table[k];  // epsilon a c
      R = c[0] * std::pow(c[1] / r, p);
      dR = -p / r * R;
      Q = c[2] * c[2] * std::pow(c[1] / r, q);
      dQ = -q / r * Q;
    });
  };
  return m;
}

inline Model GirifalcoModel(int n, int nC, double A, double B, double d) {
  Model m{"Girifalco", n,
          std::to_string(n) + "\n" + std::to_string(nC) + " " + Num(A) + " " + Num(B) + " " +
              Num(d) + "\n",
          nullptr};
  m.evaluate = [nC, A, B, d](const std::vector<double>& x) {
    const double D = 2.0 * d;
    const double alpha = double(nC) * nC * A / (12.0 * std::pow(D, 6));
    const double beta = double(nC) * nC * B / (90.0 * std::pow(D, 12));
    return PairwisePlain(x, [&](int, int, double r, double& e, double& dEdr) {
      const double s = r / D;
      const double a1 = 1.0 / (s * std::pow(s - 1.0, 3)) + 1.0 / (s * std::pow(s + 1.0, 3)) -
                        2.0 / std::pow(s, 4);
      const double a2 = 1.0 / (s * std::pow(s - 1.0, 9)) + 1.0 / (s * std::pow(s + 1.0, 9)) -
                        2.0 / std::pow(s, 10);
      e = -alpha * a1 + beta * a2;
      // d/ds of 1/(s (s -+ 1)^k) is -1/(s^2 (s -+ 1)^k) - k/(s (s -+ 1)^(k+1)).
      const double da1 = -1.0 / (s * s * std::pow(s - 1.0, 3)) - 3.0 / (s * std::pow(s - 1.0, 4)) -
                         1.0 / (s * s * std::pow(s + 1.0, 3)) - 3.0 / (s * std::pow(s + 1.0, 4)) +
                         8.0 / std::pow(s, 5);
      const double da2 = -1.0 / (s * s * std::pow(s - 1.0, 9)) -
                         9.0 / (s * std::pow(s - 1.0, 10)) -
                         1.0 / (s * s * std::pow(s + 1.0, 9)) -
                         9.0 / (s * std::pow(s + 1.0, 10)) + 20.0 / std::pow(s, 11);
      dEdr = (-alpha * da1 + beta * da2) / D;
      return true;
    });
  };
  return m;
}

struct DzugutovParameters {
  double a, alpha, kF, b, sigma, m, rC, V0;
};

inline Model DzugutovModel(int n, DzugutovParameters z) {
  Model m{"Dzugutov", n,
          std::to_string(n) + "\n" + Line({z.a, z.alpha, z.kF, z.b, z.sigma, z.m, z.rC, z.V0}),
          nullptr};
  m.evaluate = [z](const std::vector<double>& x) {
    return PairwisePlain(x, [&](int, int, double r, double& e, double& dEdr) {
      if (r > z.rC) return false;
      const double w = z.a * std::exp(z.alpha * r) / (r * r * r);
      const double rep = z.b * std::pow(z.sigma / r, z.m);
      e = w * std::cos(2.0 * z.kF * r) + rep + z.V0;
      dEdr = w * ((z.alpha - 3.0 / r) * std::cos(2.0 * z.kF * r) -
                  2.0 * z.kF * std::sin(2.0 * z.kF * r)) -
             z.m * rep / r;
      return true;
    });
  };
  return m;
}

// The analytic force field of a table type name, built from path.
inline std::shared_ptr<ForceField> MakeForceField(const std::string& type,
                                                  const std::string& path) {
  const ForceFieldEntry* entry = FindForceField(type);
  std::shared_ptr<ForceField> made;
  if (entry == nullptr) return made;
  VisitForceField(*entry, [&](auto tag) {
    using FF = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<FF, ForceFieldExternalProgram> &&
                  std::is_constructible_v<FF, const std::string&>) {
      made = std::make_shared<FF>(path);
    }
  });
  return made;
}

// n atoms placed one by one, uniformly in a cube sized for a compact
// cluster, no two closer than dmin.
inline std::vector<double> RandomCluster(int n, double dmin, unsigned seed) {
  std::mt19937 engine(seed);
  const double side = dmin * std::cbrt(static_cast<double>(n)) * 1.3;
  std::uniform_real_distribution<double> coordinate(0.0, side);
  std::vector<double> x;
  while (static_cast<int>(x.size()) < 3 * n) {
    const double p[3] = {coordinate(engine), coordinate(engine), coordinate(engine)};
    bool clear = true;
    for (std::size_t k = 0; k < x.size() && clear; k += 3) {
      const double dx = x[k] - p[0], dy = x[k + 1] - p[1], dz = x[k + 2] - p[2];
      clear = dx * dx + dy * dy + dz * dz >= dmin * dmin;
    }
    if (clear) x.insert(x.end(), p, p + 3);
  }
  return x;
}

// Random per-atom and per-pair values in [lo, hi), reproducible by seed.
class Draw {
 public:
  explicit Draw(unsigned seed) : engine_(seed) {}
  double operator()(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine_);
  }
  std::vector<double> Many(int n, double lo, double hi) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back((*this)(lo, hi));
    return v;
  }
  // Distinct values per pair, fixed once drawn.
  PairParameters Pairs(int n, std::vector<std::pair<double, double>> ranges) {
    auto table = std::make_shared<std::vector<std::vector<double>>>();
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        std::vector<double> values;
        for (const auto& range : ranges) values.push_back((*this)(range.first, range.second));
        table->push_back(values);
      }
    }
    // The draws above run in pair order; the lookup goes by the formula.
    return [table, n](int i, int j) { return (*table)[PairIndex(n, i, j)]; };
  }

 private:
  std::mt19937 engine_;
};

}  // namespace melliflux::test

#endif
