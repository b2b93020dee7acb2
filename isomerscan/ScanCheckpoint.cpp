/*
 * Carries a scan's state across a stop. Visit holds the one field list that Write and Read both
 * run through, so the two directions cannot drift apart in order or ranges. After a Read, Check
 * compares the restored fields with the input file. TakeBackCalculations then loads the numbered
 * result files into the generator, which must already hold the checkpoint's sites and random
 * states, because redrawing structures moves both forward.
 */
#include "ScanCheckpoint.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "CheckpointFields.h"
#include "Cluster.h"
#include "LineGrammar.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"

namespace melliflux {

namespace {

// Symbols follow the map's order and a count of 1 is written out: two H and one O give "H2O1".
std::string FormulaText(const Formula& formula) {
  std::string text;
  for (const auto& [symbol, count] : formula) text += symbol + std::to_string(count);
  return text;
}

// Line 2 of a saved structure, "Energy = VALUE au", where a failed
// calculation's VALUE is "nan".
bool ReadEnergyLine(const std::string& line, double& energy) {
  const std::string unit = " au";
  // The size test must come first: on a line shorter than the unit the subtraction would wrap
  // around and compare would throw.
  if (line.size() < unit.size() || line.compare(line.size() - unit.size(), unit.size(), unit) != 0) {
    return false;
  }
  const std::string head = line.substr(0, line.size() - unit.size());
  std::string word;
  if (MatchMarkedReal(head, "Energy =", energy)) return std::isfinite(energy);
  const std::size_t at = head.find("Energy =");
  // The test on at runs before substr, so the 8 characters cut off are exactly "Energy =".
  if (at != 0 || !MatchWord(head.substr(8), word) || (word != "nan" && word != "-nan")) {
    return false;
  }
  energy = std::numeric_limits<double>::quiet_NaN();
  return true;
}

// The energy of a saved structure, only when line 2 stands as the scan
// writes it (XYZEnergyLine): no value comes back that a scan cannot save.
bool SavedEnergy(const std::string& line, double& energy) {
  if (!ReadEnergyLine(line, energy)) return false;
  // Writing the value again and comparing catches lines that parse but are formatted differently.
  // Both spellings of a failed energy were read as the same NaN, so the line may match with either
  // sign.
  return XYZEnergyLine(energy) == line || (std::isnan(energy) && XYZEnergyLine(-energy) == line);
}

}  // namespace

// Self is const when writing and mutable when reading. The order of the calls is the order in the
// checkpoint, so moving or adding a field changes the format.
template <class Self, class Fields>
void ScanCheckpoint::Visit(Self& s, Fields& f) {
  f.Key("formula");
  f.Entries(s.formula, f.Count(s.formula.size(), 1, 1000), [&f](auto& symbol, auto& count) {
    f.Word(symbol);
    f.Int(count, 1, std::numeric_limits<int>::max());
  });
  f.Key("structure");
  f.Word(s.structureType);
  f.Key("saved");
  f.Int(s.saved, 0, std::numeric_limits<int>::max());
  f.Key("made");
  // The lower bound is the saved count, which therefore has to be visited first: when reading, it
  // is the value just restored.
  f.Int(s.made, s.saved, std::numeric_limits<int>::max());
  f.Key("sites");
  const std::size_t sites = f.Count(s.sites.size(), 0, StructureGenerator::MaxSites);
  f.Items(s.sites, sites, geom::Vec3D(), kKeepAll, [&f](auto& p) {
    f.Finite(p.x);
    f.Finite(p.y);
    f.Finite(p.z);
  });
  Checkpoint::VisitGenerators(s.generators, f);
}

void ScanCheckpoint::Write(CheckpointWriter& w) const {
  FieldWriter f(w, Version());
  Visit(*this, f);
}

void ScanCheckpoint::Read(CheckpointReader& r) {
  FieldReader f(r);
  Visit(*this, f);
  r.End();
}

std::string ScanCheckpoint::Progress() const {
  return std::to_string(saved) + (saved == 1 ? " calculation" : " calculations");
}

void ScanCheckpoint::Check(const CheckpointReader& r, const Formula& thisFormula,
                           const std::string& thisType, int maxCalculations,
                           const std::string& inputFile) const {
  if (formula != thisFormula) {
    r.Misfit("it holds the formula %s, the input file [ %s ] %s.", FormulaText(formula).c_str(),
             inputFile.c_str(), FormulaText(thisFormula).c_str());
  }
  if (structureType != thisType) {
    r.Misfit("it holds the structure type %s, the input file [ %s ] %s.", structureType.c_str(),
             inputFile.c_str(), thisType.c_str());
  }
  // An equal count ends the run too: with 50 saved, a request for 50 leaves nothing to do, while
  // 51 continues.
  if (saved >= maxCalculations) {
    RunStatus::ErrorTermination(
        "The scan of the checkpoint file [ %s ] has done %d calculations, [ %s ] asks for %d: "
        "raise the number there to continue the scan.",
        r.Path().c_str(), saved, inputFile.c_str(), maxCalculations);
  }
}

int TakeBackCalculations(const std::string& directory, const Formula& formula, int made,
                         StructureGenerator& generator, std::vector<Cluster>* taken) {
  int count = 0;
  for (;; ++count) {
    const std::string path = directory + "/" + std::to_string(count) + ".xyz";
    TextFile file;
    if (!file.Open(path)) break;
    Cluster c;
    c.Load(path);
    std::map<std::string, int> atoms;
    for (const std::string& s : c.GetSymbols()) ++atoms[s];
    double energy = 0.0;
    // The first line is skipped; the energy stands on the second.
    file.Next();
    const std::string& line = file.Next();
    // Atoms are compared as counts per symbol, so their order in the file does not matter.
    if (atoms != formula || !SavedEnergy(line, energy)) {
      RunStatus::ErrorTermination(
          "The saved calculation [ %s ] is no structure of this scan: it cannot be taken back.",
          path.c_str());
    }
    c.SetEnergy(energy);
    // With made = 12 and files 0 to 14, structures 12, 13 and 14 are drawn again. This must
    // precede AddSample, since the number of samples held decides which random numbers OneCluster
    // draws.
    if (count >= made) {
      // Made after the checkpoint: the numbers it took are drawn again.
      Cluster unused;
      generator.OneCluster(formula, unused);
    }
    generator.AddSample(c);
    if (taken != nullptr) taken->push_back(c);
  }
  return count;
}

}  // namespace melliflux
