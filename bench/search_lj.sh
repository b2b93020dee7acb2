#!/usr/bin/env bash
# Search quality and speed of atomopt on Lennard-Jones clusters.
#   bench/search_lj.sh [BUILD_DIR] [LJ13_RUNS] [LJ38_RUNS]
# For each cluster: the fraction of runs whose final energy equals the known
# global minimum within 1e-5, and the median wall time and generation at which
# the global minimum first appeared in the progress table. The population and
# generation settings are those of examples/lj13 and examples/lj38 unless
# POP / GEN / LIMIT / AMP are set in the environment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
# ATOMOPT may name another binary (for example one built from an older tree).
runs13="${2:-10}"
runs38="${3:-5}"
atomopt="${ATOMOPT:-$build/atomopt/atomopt}"
[ -x "$atomopt" ] || { echo "build atomopt first ($atomopt)" >&2; exit 2; }

median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "n/a"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

bench() {
  local name="$1" target="$2" runs="$3"
  local work; work="$(mktemp -d)"
  local hits=0 times=() gens=() walls=()
  for run in $(seq "$runs"); do
    local dir="$work/$run"
    mkdir -p "$dir"
    cp "$root/examples/$name"/* "$dir"/
    local inp="$dir/$name.inp"
    [ -n "${POP:-}" ] && sed -i "5s/^[^#]*/$POP /" "$inp"
    [ -n "${GEN:-}" ] && sed -i "6s/^[^#]*/$GEN /" "$inp"
    [ -n "${LIMIT:-}" ] && sed -i "7s/^[^#]*/$LIMIT /" "$inp"
    [ -n "${AMP:-}" ] && sed -i "8s/^[^#]*/$AMP /" "$inp"
    local start; start=$(date +%s.%N)
    # One reader stamps the lines as they arrive (atomopt writes unbuffered);
    # a process per line would compete with the search for the cores.
    (cd "$dir" && "$atomopt" "$name.inp") |
      perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' > "$dir/log"
    local end; end=$(date +%s.%N)
    local first
    first=$(awk -v t="$target" -v s="$start" '
      NF == 8 && $2 ~ /^[0-9]+$/ && ($5 - t) < 1e-5 && ($5 - t) > -1e-5 { print $2, $1 - s; exit }' "$dir/log")
    local final
    final=$(awk '/Final Global Minimal Energy/ {print $NF}' "$dir/log")
    if awk -v e="$final" -v t="$target" 'BEGIN {exit !((e - t) < 1e-5 && (e - t) > -1e-5)}'; then
      hits=$((hits + 1))
    fi
    if [ -n "$first" ]; then gens+=("${first% *}"); times+=("${first#* }"); fi
    walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
    printf '%s run %d: final %s, first hit %s\n' "$name" "$run" "$final" "${first:-never}"
  done
  local settings; settings=$(sed -n '5,8p' "$work/1/$name.inp" | sed 's/#.*//' | tr -s ' \n' ' ')
  printf '%s: %d/%d runs reached %s; median first hit: generation %s after %s s; median run %s s (pop gen limit amp: %s; OMP_NUM_THREADS=%s)\n' \
    "$name" "$hits" "$runs" "$target" \
    "$(printf '%s\n' "${gens[@]:-}" | grep . | median)" \
    "$(printf '%s\n' "${times[@]:-}" | grep . | median)" \
    "$(printf '%s\n' "${walls[@]}" | median)" "$settings" "${OMP_NUM_THREADS:-unset}"
  rm -rf "$work"
}

[ "$runs13" -gt 0 ] && bench lj13 -44.32680100 "$runs13"
[ "$runs38" -gt 0 ] && bench lj38 -173.92842700 "$runs38"
exit 0
