#!/bin/sh
# Writes the file isomerscan reads back from an xtb job: the atom count, the
# energy in hartree and one "symbol x y z" line per atom (Angstrom).
#   sh xtb2out.sh LOG XYZ
# LOG is xtb's output, XYZ the structure the job ended with (xtbopt.xyz after an
# optimization). A job that did not end normally (xtb failed, was killed or
# timed out) gives one line of error text instead, which isomerscan shows as a
# failed calculation; the exit status is then 1.
log="$1"; xyz="$2"
energy=$(awk '/\| TOTAL ENERGY/ { e = $4 } END { print e }' "$log" 2>/dev/null)
if ! grep -q "^ *normal termination of xtb" "$log" 2>/dev/null || [ -z "$energy" ] || [ ! -s "$xyz" ]; then
  echo "Error: xtb did not end normally, see [ $log ]."
  exit 1
fi
awk -v e="$energy" 'NR == 1 { n = $1; print n; print e } NR > 2 && NR <= n + 2 { print $1, $2, $3, $4 }' "$xyz"
