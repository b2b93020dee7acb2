#!/bin/bash
# A C4 search on GFN1-xTB computed by one CP2K client (Debian's cp2k):
#   ./run.sh                   # atomopt from PATH, or ATOMOPT=/path/to/atomopt
# or by hand:
#   OMP_NUM_THREADS=1 cp2k cp2k-client.inp > cp2k.log &
#   OMP_NUM_THREADS=1 atomopt c4.inp
set -u
cd "$(dirname "$0")"
atomopt=${ATOMOPT:-atomopt}
OMP_NUM_THREADS=1 cp2k cp2k-client.inp > cp2k.log 2>&1 &
client=$!
OMP_NUM_THREADS=1 "$atomopt" "${1:-c4.inp}"
status=$?
for _ in $(seq 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
kill "$client" 2>/dev/null
wait "$client" 2>/dev/null
exit $status
