#!/usr/bin/env bash
# Search quality and speed of rigidopt on TIP4P water clusters.
#   bench/search_water.sh [BUILD_DIR] [RUNS] [SIZES]
# For every size n (default "6 8 10 12") the examples/tip4p-water/waterN
# input runs RUNS times (default 3, at least 3); reported per size: the
# lowest final energy of all runs, how many runs reached it (within 1e-5),
# and the median wall time of a run. POP / GEN / LIMIT in the environment
# override the example settings; RIGIDOPT names another binary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-3}"
sizes="${3:-6 8 10 12}"
[ "$runs" -ge 3 ] || runs=3
rigidopt="${RIGIDOPT:-$build/rigidopt/rigidopt}"
[ -x "$rigidopt" ] || { echo "build rigidopt first ($rigidopt)" >&2; exit 2; }

median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

for n in $sizes; do
  work="$(mktemp -d)"
  finals=() walls=()
  for run in $(seq "$runs"); do
    dir="$work/$run"
    mkdir -p "$dir"
    cp "$root/examples/tip4p-water/tip4p.xyz" "$root/examples/tip4p-water/water$n.cluster" \
       "$root/examples/tip4p-water/water$n.inp" "$dir"/
    inp="$dir/water$n.inp"
    [ -n "${POP:-}" ] && sed -i "2s/^[^#]*/$POP /" "$inp"
    [ -n "${GEN:-}" ] && sed -i "3s/^[^#]*/$GEN /" "$inp"
    [ -n "${LIMIT:-}" ] && sed -i "4s/^[^#]*/$LIMIT /" "$inp"
    start=$(date +%s.%N)
    (cd "$dir" && "$rigidopt" "water$n.inp" > log)
    end=$(date +%s.%N)
    final=$(awk '/Final Global Minimal Energy/ {print $NF}' "$dir/log")
    finals+=("$final")
    walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
    printf '(H2O)%d run %d: final %s in %.1f s\n' "$n" "$run" "$final" "${walls[-1]}"
  done
  lowest=$(printf '%s\n' "${finals[@]}" | sort -g | head -1)
  hits=$(printf '%s\n' "${finals[@]}" | awk -v t="$lowest" '($1 - t) < 1e-5 {h++} END {print h + 0}')
  settings=$(sed -n '2,4p' "$work/1/water$n.inp" | sed 's/#.*//' | tr -s ' \n' ' ')
  printf '(H2O)%d: lowest %s, reached by %d/%d runs; median run %s s (pop gen limit: %s; OMP_NUM_THREADS=%s)\n' \
    "$n" "$lowest" "$hits" "$runs" "$(printf '%s\n' "${walls[@]}" | median)" "$settings" \
    "${OMP_NUM_THREADS:-unset}"
  rm -rf "$work"
done
