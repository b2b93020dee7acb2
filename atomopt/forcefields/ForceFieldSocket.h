#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDSOCKET_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDSOCKET_H

#include <memory>
#include <string>
#include <vector>

#include "ForceField.h"
#include "SocketClients.h"

namespace melliflux {

// Energies and forces computed by clients of the i-PI socket protocol (ASE's
// socket client, CP2K, LAMMPS, ...). The parameter file holds "key value"
// lines ('#' starts a comment line):
//   address unix:NAME     the Unix socket /tmp/ipi_NAME (the clients' path)
//   address HOST:PORT     TCP; "address PORT" listens on the loopback only
//   clients K             clients to wait for before the run starts (1)
//   wait SECONDS          how long to wait for a client (60)
//   unit eV|hartree|kJ/mol  the unit of the reported energies (eV)
// Coordinates are in Angstrom, 3N doubles (x, y, z per atom); the gradient
// is in the energy unit per Angstrom and EnergyGrad overwrites it. The
// protocol's atomic units are converted with the constants of ase.units
// (CODATA 2014): an ASE client gives the energies ASE gives.
//
// Each evaluation takes a free client (preferably the thread's last one,
// which keeps its wavefunction warm through a relaxation). A client that
// fails (hangs up, stalls past the request time limit, replies out of
// turn, with the wrong atom count or values that are not finite) is dropped
// and the evaluation returns NaN, so that its structure fails; the run ends
// when no client comes within the waiting time.
class ForceFieldSocket : public ForceField {
 public:
  ForceFieldSocket(const std::string& path, int atoms);
  // The energy unit of the file, the one key a continued run must keep:
  // energies in the checkpoint are in that unit. Ends the run as the
  // constructor does on a bad file.
  static std::string FittingText(const std::string& path);

  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return 3 * N; }

  // The time limit of one request in seconds (--calc-timeout); 0 sets none.
  static void SetRequestTimeLimit(double seconds);
  // Requests stopped at the time limit so far.
  static int StoppedRequests();
  // Clients dropped so far.
  static int DroppedClients();

  // Protocol constants of ase.units (CODATA 2014): Angstrom per Bohr, eV
  // per Hartree, eV per kJ/mol.
  static constexpr double kBohr = 0.5291772105638411;
  static constexpr double kHartree = 27.211386024367243;
  static constexpr double kKJPerMol = 0.010364269574711572;

 private:
  int N = 0;
  double energyScale = kHartree;  // report unit per Hartree
  double waitSeconds = 60.0;
  std::unique_ptr<SocketClients> clients;
};

}  // namespace melliflux

#endif
