/*
 * Holds a structure's size, symbols, coordinates and energy, and moves them to and from files.
 * SetN or Load fixes the size; SetX and SetSymbols then accept only vectors that match it. A
 * mismatch or a file error goes to RunStatus::ErrorTermination rather than back to the caller.
 * SortByEnergy orders whole structures by energy alone.
 */
#include "Cluster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LineGrammar.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"

namespace melliflux {

void Cluster::SetN(int n) {
  if (n <= 0) {
    RunStatus::ErrorTermination("Incorrect dimension of X (%d): A positive number is required.", n);
  }
  N = n;
  DOF = 3 * n;
  X.clear();
  symbols.clear();
}

void Cluster::SetX(const std::vector<double>& x) {
  // After SetN(2) DOF is 6, so exactly six values pass; a default cluster takes only an empty
  // vector.
  if (x.size() != static_cast<std::size_t>(DOF)) {
    RunStatus::ErrorTermination("The dimension of X (%d) is inconsistent with the cluster (%d).",
                                static_cast<int>(x.size()), DOF);
  }
  X = x;
}

void Cluster::SetSymbols(const std::vector<std::string>& s) {
  if (s.size() != static_cast<std::size_t>(N)) {
    RunStatus::ErrorTermination(
        "The dimension of symbols (%d) is inconsistent with the cluster (%d).",
        static_cast<int>(s.size()), N);
  }
  symbols = s;
}

void Cluster::MoveSC() {
  if (N == 0) return;
  double c[3] = {0.0, 0.0, 0.0};
  // X must already be filled, as SetN leaves it empty. Two atoms at x = 1 and x = 3 have their
  // centre at 2 and end up at -1 and 1.
  for (int i = 0; i < N; ++i) {
    for (int k = 0; k < 3; ++k) c[k] += X[3 * i + k];
  }
  for (double& v : c) v /= N;
  for (int i = 0; i < N; ++i) {
    for (int k = 0; k < 3; ++k) X[3 * i + k] -= c[k];
  }
}

bool Cluster::operator==(const Cluster& other) const {
  // Energies 4e-6 apart are equal, 2e-5 apart are not. The relation is not transitive: 0, 8e-6 and
  // 1.6e-5 match their neighbours, but the first and last differ.
  return std::fabs(energy - other.energy) < threshold;
}

void Cluster::SaveXYZ(const std::string& path) const {
  if (!WriteXYZFile(path, XYZEnergyLine(energy), symbols, X)) {
    RunStatus::ErrorTermination("Fail to write XYZ file [ %s ]", path.c_str());
  }
}

void Cluster::SaveGJF(const std::string& path) const {
  if (!WriteGJFFile(path, GJFEnergyTitle(N, energy), symbols, X)) {
    RunStatus::ErrorTermination("Fail to write GJF file [ %s ]", path.c_str());
  }
}

void Cluster::Save(const std::string& basename) const {
  SaveGJF(basename + ".gjf");
  SaveXYZ(basename + ".xyz");
}

void Cluster::Load(const std::string& path) {
  TextFile file;
  if (!file.Open(path)) {
    RunStatus::ErrorTermination("Fail to open file [ %s ] to load cluster.", path.c_str());
  }
  const std::string& countLine = file.Next();
  int n = 0;
  if (!MatchInteger(countLine, n) || n < 1) {
    RunStatus::ErrorTermination(
        "Incorrect XYZ file [ %s ] format near \" %s \": A positive number is required.",
        path.c_str(), countLine.c_str());
  }
  // Nothing is reserved from the count: an absurd count fails at the first
  // missing line instead of exhausting memory.
  std::vector<std::string> readSymbols;
  std::vector<double> readX;
  file.Next();
  std::string symbol;
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::string& line = file.Next();
    if (!MatchAtomLine(line, symbol, x, y, z)) {
      RunStatus::ErrorTermination("Incorrect XYZ file [ %s ] format near: \" %s \".", path.c_str(),
                                  line.c_str());
    }
    readSymbols.push_back(symbol);
    readX.push_back(x);
    readX.push_back(y);
    readX.push_back(z);
  }
  // The members change only after every atom line has matched, so size, symbols and coordinates
  // are replaced together.
  N = n;
  DOF = 3 * n;
  symbols = std::move(readSymbols);
  X = std::move(readX);
}

void Cluster::Show() const {
  for (int i = 0; i < N && 3 * i + 2 < static_cast<int>(X.size()); ++i) {
    std::printf("%3s %15.8f %15.8f %15.8f\n",
                i < static_cast<int>(symbols.size()) ? symbols[i].c_str() : "", X[3 * i],
                X[3 * i + 1], X[3 * i + 2]);
  }
}

void SortByEnergy(std::vector<Cluster>& clusters) {
  std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) {
    // A NaN is less than nothing and every number is less than a NaN, so NaN, -1, -2 sorts to -2,
    // -1, NaN. Two NaNs tie and keep their order through the stable sort.
    if (std::isnan(a.GetEnergy())) return false;
    if (std::isnan(b.GetEnergy())) return true;
    return a.GetEnergy() < b.GetEnergy();
  });
}

}  // namespace melliflux
