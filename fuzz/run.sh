#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, address and undefined-behaviour
# sanitizers) in their own build tree and runs each one for a bounded time,
# one job, at low priority. Prints the inputs run per target; a target that
# finds something leaves the input in BUILD/artifacts/ and the script ends
# with status 1.
#
#   fuzz/run.sh [SECONDS [TARGET...]]
#
# SECONDS per target (default 60); TARGETs among fuzz_linegrammar, fuzz_formula,
# fuzz_inputfile, fuzz_parameterfile, fuzz_xyz, fuzz_exchange,
# fuzz_outreader, fuzz_gjfwriter, fuzz_checkpoint, fuzz_resultpage,
# fuzz_rigidmolecule, fuzz_rigidcluster, fuzz_rigidinput, fuzz_isomerexchange, fuzz_ipi,
# fuzz_isomers
# (default all). MELLIFLUX_FUZZ_BUILD names the build tree (default
# build-fuzz). Corpora grow in BUILD/corpus/.
# KEEP_GOING=1 runs each target in libFuzzer's fork mode, which goes on past
# a finding and keeps every one (to survey a target with a known finding);
# MELLIFLUX_FUZZ_ALLOW_NONFINITE=1 stops counting accepted non-finite numbers
# (to look for other faults while such a one is being mended).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_linegrammar fuzz_formula fuzz_inputfile fuzz_parameterfile fuzz_xyz
                                    fuzz_exchange fuzz_outreader fuzz_gjfwriter fuzz_checkpoint
                                    fuzz_resultpage fuzz_rigidmolecule fuzz_rigidcluster
                                    fuzz_rigidinput fuzz_isomerexchange fuzz_ipi
                                    fuzz_isomers)
build=${MELLIFLUX_FUZZ_BUILD:-$root/build-fuzz}

# The suite's own packages, then Clang with its fuzzer runtime and OpenMP.
bash "$root/scripts/install-deps.sh"
missing=()
for p in clang libclang-rt-dev libomp-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMELLIFLUX_FUZZ=ON -DMELLIFLUX_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-1}" --target "${targets[@]}"

# Inputs larger than a short Gaussian log add nothing but time; the real
# logs of the tests seed outreader (cut to that length).
declare -A maxlen=([fuzz_outreader]=32768 [fuzz_resultpage]=16384)
declare -A extra=([fuzz_outreader]="$root/tests/data/gaussian")
status=0
summary=""
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts"
  log="$build/$t.log"
  echo "== $t: $seconds s"
  found_before=$(find "$build/artifacts" -name "$t-*" | wc -l)
  mode=()
  [ "${KEEP_GOING:-0}" = 1 ] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  set +e
  nice -n 10 "$build/fuzz/$t" "$corpus" "$root/fuzz/seeds/$t" ${extra[$t]:-} "${mode[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${maxlen[$t]:-4096}" \
    -dict="$root/fuzz/melliflux.dict" -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Fork mode reports the running total on its status lines instead.
  [ -z "$runs" ] && runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -1)
  found=$(( $(find "$build/artifacts" -name "$t-*" | wc -l) - found_before ))
  if [ $rc -eq 0 ] && [ "$found" -eq 0 ]; then
    verdict="nothing found"
  else
    verdict="FOUND $found (exit $rc): see $log"
    grep -m3 -E 'ERROR|FINDING|runtime error|deadly signal|timeout' "$log" || true
    status=1
  fi
  summary+=$(printf '%-20s %10s inputs  %s' "$t" "${runs:-?}" "$verdict")$'\n'
done
echo
printf '%s' "$summary"
exit $status
