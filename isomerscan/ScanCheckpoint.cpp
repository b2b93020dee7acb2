#include "ScanCheckpoint.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "Cluster.h"
#include "LineGrammar.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"

namespace melliflux {

namespace {

std::string FormulaText(const Formula& formula) {
  std::string text;
  for (const auto& [symbol, count] : formula) text += symbol + std::to_string(count);
  return text;
}

// Line 2 of a saved structure, "Energy = VALUE au", where a failed
// calculation's VALUE is "nan".
bool ReadEnergyLine(const std::string& line, double& energy) {
  const std::string unit = " au";
  if (line.size() < unit.size() || line.compare(line.size() - unit.size(), unit.size(), unit) != 0) {
    return false;
  }
  const std::string head = line.substr(0, line.size() - unit.size());
  std::string word;
  if (MatchMarkedReal(head, "Energy =", energy)) return std::isfinite(energy);
  const std::size_t at = head.find("Energy =");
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
  return XYZEnergyLine(energy) == line || (std::isnan(energy) && XYZEnergyLine(-energy) == line);
}

}  // namespace

void ScanCheckpoint::Write(CheckpointWriter& w) const {
  w.Key("formula");
  w.Int(static_cast<long long>(formula.size()));
  for (const auto& [symbol, count] : formula) {
    w.Word(symbol);
    w.Int(count);
  }
  w.Key("structure");
  w.Word(structureType);
  w.Key("saved");
  w.Int(saved);
  w.Key("made");
  w.Int(made);
  w.Key("sites");
  w.Int(static_cast<long long>(sites.size()));
  for (const geom::Vec3D& p : sites) {
    w.Real(p.x);
    w.Real(p.y);
    w.Real(p.z);
  }
  Checkpoint::WriteGenerators(w, generators);
}

void ScanCheckpoint::Read(CheckpointReader& r) {
  r.Key("formula");
  const int n = r.Count(1, 1000);
  formula.clear();
  for (int k = 0; k < n; ++k) {
    std::string symbol = r.Word();
    formula[symbol] = r.Count(1, std::numeric_limits<int>::max());
  }
  r.Key("structure");
  structureType = r.Word();
  r.Key("saved");
  saved = r.Count(0, std::numeric_limits<int>::max());
  r.Key("made");
  made = r.Count(saved, std::numeric_limits<int>::max());
  r.Key("sites");
  sites.resize(static_cast<std::size_t>(r.Count(0, static_cast<int>(StructureGenerator::MaxSites))));
  for (geom::Vec3D& p : sites) {
    p.x = r.Finite();
    p.y = r.Finite();
    p.z = r.Finite();
  }
  Checkpoint::ReadGenerators(r, generators);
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
  if (saved >= maxCalculations) {
    RunStatus::ErrorTermination(
        "The scan of the checkpoint file [ %s ] has done %d calculations, [ %s ] asks for %d: "
        "raise the number there to continue the scan.",
        r.Path().c_str(), saved, inputFile.c_str(), maxCalculations);
  }
}

int TakeBackCalculations(const std::string& directory, const Formula& formula, int made,
                         StructureGenerator& generator) {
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
    file.Next();
    const std::string& line = file.Next();
    if (atoms != formula || !SavedEnergy(line, energy)) {
      RunStatus::ErrorTermination(
          "The saved calculation [ %s ] is no structure of this scan: it cannot be taken back.",
          path.c_str());
    }
    c.SetEnergy(energy);
    if (count >= made) {
      // Made after the checkpoint: the numbers it took are drawn again.
      Cluster unused;
      generator.OneCluster(formula, unused);
    }
    generator.AddSample(c);
  }
  return count;
}

}  // namespace melliflux
