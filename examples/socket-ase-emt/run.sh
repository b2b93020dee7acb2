#!/bin/bash
# A Cu13 search on ASE's EMT potential: two ASE socket clients and atomopt,
# in this folder (or a copy of it). Run it as
#   ./run.sh                    # atomopt from PATH
#   ATOMOPT=/path/to/atomopt ./run.sh
# or by hand in two terminals:
#   /usr/bin/python3 ase_client.py --unix melliflux-cu13 --symbols Cu13 --calculator emt &
#   /usr/bin/python3 ase_client.py --unix melliflux-cu13 --symbols Cu13 --calculator emt &
#   OMP_NUM_THREADS=2 atomopt cu13.inp
# The clients end when atomopt tells them to (at the end of the run, or when
# it stops on an error or a signal).
set -u
cd "$(dirname "$0")"
atomopt=${ATOMOPT:-atomopt}
input=${1:-cu13.inp}
# Debian's own interpreter, which has python3-ase (another python3 may come
# first on PATH).
python=/usr/bin/python3
clients=()
for i in 1 2; do
  "$python" ase_client.py --unix melliflux-cu13 --symbols Cu13 --calculator emt &
  clients+=($!)
done
OMP_NUM_THREADS=2 "$atomopt" "$input"
status=$?
# A client that never got to connect (atomopt ended early) is ended here.
for pid in "${clients[@]}"; do
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
exit $status
