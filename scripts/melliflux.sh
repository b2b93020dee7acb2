#!/usr/bin/env bash
# One entry point for a fresh machine:
#   scripts/melliflux.sh run    install, build, and run the LJ38 example search
#   scripts/melliflux.sh test   install, build, and run every test
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MELLIFLUX_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

build_all() {
  bash "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
}

case "${1:-}" in
  run)
    build_all
    rundir="$root/run/lj38"
    rm -rf "$rundir"
    mkdir -p "$rundir"
    cp "$root"/examples/lj38/* "$rundir"/
    cd "$rundir"
    "$build/atomopt/atomopt" lj38.inp
    echo
    echo "Results are in $rundir: lj38.xyz, lj38.gjf and the local minima in lj38-LM/"
    ;;
  test)
    build_all
    cd "$build"
    ctest --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: scripts/melliflux.sh run|test" >&2
    exit 2
    ;;
esac
