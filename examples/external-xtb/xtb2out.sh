#!/bin/sh
# Writes the file atomopt reads back from an xtb job: the atom count, the
# energy in hartree and one "symbol x y z" line per atom (Angstrom).
#   sh xtb2out.sh LOG XYZ START
# LOG is xtb's output, XYZ the structure the job ended with (xtbopt.xyz after
# an optimization, the input for a single point). A job that did not end
# normally (xtb failed, was killed or timed out) gives the structure of START
# with the energy 9999, which atomopt treats as a failed structure.
log="$1"; xyz="$2"; start="$3"
energy=$(awk '/\| TOTAL ENERGY/ { e = $4 } END { print e }' "$log" 2>/dev/null)
if ! grep -q "^ *normal termination of xtb" "$log" 2>/dev/null || [ -z "$energy" ] || [ ! -s "$xyz" ]; then
  energy=9999; xyz="$start"
fi
awk -v e="$energy" 'NR == 1 { n = $1; print n; print e } NR > 2 && NR <= n + 2 { print $1, $2, $3, $4 }' "$xyz"
