#include "RigidCheckpoint.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace melliflux {

namespace {

constexpr const char* kFunnelSearch = "funnel";

void WritePoses(CheckpointWriter& w, const char* key, const RigidCheckpoint::Poses& p) {
  w.Key(key);
  w.Real(p.energy);
  w.Reals(p.x);
}

// Energies and poses go back as they were, broken ones included: the
// continued run must see what the stopped one saw.
void ReadPoses(CheckpointReader& r, const char* key, int molecules,
               RigidCheckpoint::Poses& p) {
  r.Key(key);
  p.energy = r.Real();
  p.x.resize(6 * static_cast<std::size_t>(molecules));
  r.Reals(p.x.data(), p.x.size());
}

std::uint64_t Bits(const std::vector<double>& v, std::uint64_t h) {
  return Fingerprint(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double), h);
}

}  // namespace

void RigidCheckpoint::Poses::Take(const RMCluster& c) {
  energy = c.GetEnergy();
  x.resize(6 * static_cast<std::size_t>(c.GetNRigidMolecules()));
  c.GeteCoordsArray(x.data());
}

void RigidCheckpoint::Poses::Give(RMCluster& c) const {
  c.SeteCoordsArray(x.data());
  c.SetEnergy(energy);
}

void RigidCheckpoint::Write(CheckpointWriter& w) const {
  header.Write(w);
  w.Key("components");
  w.Int(static_cast<long long>(components.size()));
  for (const auto& [molecule, count] : components) {
    w.Word(molecule);
    w.Int(count);
  }
  w.Key("models");
  w.Word(models);
  w.Key("best-energy");
  w.Real(bestEnergy);
  w.Key("counters");
  w.Ints(counters);
  w.Key("scales");
  w.Real(scales[0]);
  w.Real(scales[1]);
  if (header.search == kFunnelSearch) {
    w.Key("walk");
    w.Real(temperature);
    w.Reals(walkBest);
  }
  for (const Poses& p : population) WritePoses(w, "nectar", p);
  w.Key("archive");
  w.Int(static_cast<long long>(archive.size()));
  for (const Poses& p : archive) WritePoses(w, "minimum", p);
  WritePoses(w, "best", best);
  Checkpoint::WriteGenerators(w, generators);
}

void RigidCheckpoint::ReadHeader(CheckpointReader& r) {
  header.Read(r);
  r.Key("components");
  const int n = r.Count(1, RMCluster::kMaxMolecules);
  components.clear();
  for (int k = 0; k < n; ++k) {
    std::string molecule = r.Word();
    const int count = r.Count(1, RMCluster::kMaxMolecules);
    components.emplace_back(std::move(molecule), count);
  }
  r.Key("models");
  models = r.Word();
}

void RigidCheckpoint::ReadBody(CheckpointReader& r, int molecules, int savedMinima) {
  r.Key("best-energy");
  bestEnergy = r.Real();
  r.Key("counters");
  counters.assign(static_cast<std::size_t>(header.population), 0);
  for (int& c : counters) {
    c = r.Count(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  }
  r.Key("scales");
  scales[0] = r.Finite();
  scales[1] = r.Finite();
  if (header.search == kFunnelSearch) {
    r.Key("walk");
    temperature = r.Finite();
    walkBest.assign(static_cast<std::size_t>(header.population), 0.0);
    r.Reals(walkBest.data(), walkBest.size());
  }
  population.assign(static_cast<std::size_t>(header.population), Poses());
  for (Poses& p : population) ReadPoses(r, "nectar", molecules, p);
  r.Key("archive");
  const int kept = r.Count(0, std::numeric_limits<int>::max());
  archive.clear();
  for (int k = 0; k < kept; ++k) {
    Poses p;
    ReadPoses(r, "minimum", molecules, p);
    if (k < savedMinima) archive.push_back(std::move(p));
  }
  ReadPoses(r, "best", molecules, best);
  Checkpoint::ReadGenerators(r, generators);
  r.End();
}

void RigidCheckpoint::Check(const CheckpointReader& r, const RMCluster& like,
                            const std::string& clusterFile) const {
  if (components != like.GetComponents()) {
    r.Misfit("its molecules differ from those that [ %s ] names.", clusterFile.c_str());
  }
  if (models != Models(like)) {
    r.Misfit("the sites or parameters of its molecules differ from those of [ %s ].",
             clusterFile.c_str());
  }
}

std::string RigidCheckpoint::Models(const RMCluster& c) {
  std::uint64_t h = Fingerprint("", 0);
  for (const RigidMolecule& m : c.GetRigidMolecules()) {
    for (const std::string& s : m.GetSymbols()) h = Fingerprint(s.data(), s.size() + 1, h);
    h = Bits(m.GetInternalCoordinates(), h);
    for (const SiteParameters& p : m.GetSiteParameters()) {
      h = Bits({p.charge, p.epsilon, p.sigma}, h);
    }
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace melliflux
