// The checkpoint files of atomopt, rigidopt and isomerscan as a continued run
// reads them back. The first byte picks the program; the second says whether
// the rest is the whole file as it stands (which must pass the reader's
// checks of header, version and checksum) or the fields between a valid
// header and end line, with the random generators' block appended when its
// second bit is set, so that the fuzzer reaches every field. What a reader
// accepts must be what a run can use: finite where the search needs it, of
// the sizes it was checked against, energies a run could have stored, and
// words (plain or escaped) as the writer writes them.

#include <cstdint>
#include <cstdio>
#include <string>

#include "AtomCluster.h"
#include "Checkpoint.h"
#include "CheckpointFields.h"
#include "ColonyCheckpoint.h"
#include "ForceFieldLennardJones.h"
#include "FuzzSupport.h"
#include "RigidCheckpoint.h"
#include "ScanCheckpoint.h"

namespace {

using namespace melliflux;

// Header, fields and end line with the checksum, as the writer makes them.
std::string Whole(const char* program, const std::string& fields) {
  std::string text = std::string("Melliflux checkpoint 1 ") + program + fields + "\n";
  char end[32];
  std::snprintf(end, sizeof end, "end %016llx\n",
                static_cast<unsigned long long>(Fingerprint(text)));
  return text + end;
}

std::string GeneratorBlock() {
  static const std::string block = [] {
    GeneratorStates g;
    CheckpointWriter counter;
    FieldWriter count(counter, 1);
    Checkpoint::VisitGenerators(g, count);
    std::string text(counter.Size(), '\0');
    CheckpointWriter w(&text[0], text.size());
    FieldWriter f(w, 1);
    Checkpoint::VisitGenerators(g, f);
    return text;
  }();
  return block;
}

// The sizes a run checks a head against before it reads on.
constexpr int kMaxPopulation = 64;
constexpr int kAtoms = 5;
constexpr int kMolecules = 3;

void Colony(CheckpointReader& r) {
  using Cluster = AtomCluster<ForceFieldLennardJones>;
  using Record = ColonyCheckpoint<Cluster>;
  Record c;
  c.ReadHead(r);
  if (c.header.population > kMaxPopulation || c.fit.atoms != kAtoms) return;
  Cluster like(kAtoms);
  like.coordinates.assign(3 * kAtoms, 0.0);
  like.elements.assign(kAtoms, "Ar");
  c.ReadBody(r, like, 10);
  const std::vector<int>& counters = c.Funnel() ? c.walk.lastGain : c.success;
  if (c.population.size() != static_cast<std::size_t>(c.header.population) ||
      counters.size() != c.population.size() || c.archive.size() > 10 ||
      (c.HoldsWalk() && c.walk.walkBest.size() != c.population.size())) {
    std::fprintf(stderr, "FINDING: colony checkpoint read with the wrong sizes\n");
    std::abort();
  }
  for (const Cluster& n : c.population) {
    fuzz::RequireFinite(n.energy, "nectar energy");
    for (const double v : n.coordinates) fuzz::RequireFinite(v, "nectar coordinate");
  }
  fuzz::RequireFinite(c.best.energy, "best energy");
  // A record of an unfinished first population stands at its start.
  if (!c.firstPopulation.empty() &&
      (c.firstPopulation.size() != c.population.size() || c.header.generation != 0 ||
       !c.archive.empty() || c.firstPopulation.front() == Record::kUnmade)) {
    std::fprintf(stderr, "FINDING: first-population record out of its shape accepted\n");
    std::abort();
  }
  // The energies an outside program's run could have stored (nothing to
  // recompute them with here).
  CheckColonyEnergies(r, c, [](const Cluster&, double&) { return false; });
  for (std::size_t i = 0; i < c.population.size(); ++i) {
    const bool relaxed = c.firstPopulation.empty() || c.firstPopulation[i] == Record::kRelaxed;
    if (relaxed && c.population[i].energy > kFailureEnergy) {
      std::fprintf(stderr, "FINDING: nectar energy beyond the failure energy accepted\n");
      std::abort();
    }
  }
  for (const double v : c.generators.engine.x) {
    if (!(v >= 0.0 && v < 1.0)) {
      std::fprintf(stderr, "FINDING: generator value outside [0, 1) accepted\n");
      std::abort();
    }
  }
}

void Rigid(CheckpointReader& r) {
  RigidCheckpoint c;
  c.ReadHead(r);
  if (c.header.population > kMaxPopulation) return;
  c.ReadBody(r, RigidPoses::Of(kMolecules), 10);
  const std::vector<int>& counters = c.Funnel() ? c.walk.lastGain : c.success;
  if (c.population.size() != static_cast<std::size_t>(c.header.population) ||
      counters.size() != c.population.size() || c.archive.size() > 10 ||
      c.best.x.size() != 6 * kMolecules ||
      (c.Funnel() && c.walk.walkBest.size() != c.population.size())) {
    std::fprintf(stderr, "FINDING: rigid checkpoint read with the wrong sizes\n");
    std::abort();
  }
}

void Scan(CheckpointReader& r) {
  ScanCheckpoint c;
  c.Read(r);
  for (const geom::Vec3D& p : c.sites) {
    fuzz::RequireFinite(p.x, "template site");
    fuzz::RequireFinite(p.y, "template site");
    fuzz::RequireFinite(p.z, "template site");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile file("run.checkpoint");
  if (size < 2) return 0;
  const char* const programs[] = {"atomopt", "rigidopt", "isomerscan"};
  const int which = data[0] % 3;
  const char* program = programs[which];
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  if ((data[1] & 1) == 0) {
    if ((data[1] & 2) != 0) text += GeneratorBlock();
    text = Whole(program, text);
  }
  const std::string& path = file.Write(text);
  fuzz::Accepts([&] {
    CheckpointReader reader(path, program);
    if (which == 0) Colony(reader);
    if (which == 1) Rigid(reader);
    if (which == 2) Scan(reader);
  });
  return 0;
}
