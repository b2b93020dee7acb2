/*
 * Appends a molecule's sites to the factor arrays and their running total to start_: molecules of
 * 3 and 4 sites give 0, 3, 7.
 */
#include "SitePairModel.h"

namespace melliflux {

void SitePairModel::AddMolecule(const std::vector<SiteParameters>& sites) {
  for (const SiteParameters& p : sites) {
    const Site f = Factors(p);
    charge_.push_back(f.charge);
    rootEpsilon_.push_back(f.rootEpsilon);
    halfSigma_.push_back(f.halfSigma);
  }
  start_.push_back(start_.back() + static_cast<int>(sites.size()));
}

}  // namespace melliflux
