#!/usr/bin/env bash
# Builds the suite with a sanitizer in a build tree of its own and runs the
# tests there.
#
#   scripts/sanitize.sh address|thread [CTEST_ARGUMENT...]
#
# address: GCC with the address and undefined-behaviour sanitizers
# (MELLIFLUX_SANITIZE=ON), in build-asan/. thread: Clang with LLVM's OpenMP
# runtime and ThreadSanitizer (MELLIFLUX_SANITIZE=thread), in build-tsan/;
# libomp's Archer tool tells ThreadSanitizer how OpenMP's threads
# synchronize (GCC's libgomp cannot). CTEST_ARGUMENTs go to ctest (default
# -j2 --output-on-failure); JOBS sets the build's jobs (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
[ $# -gt 0 ] && shift
case "$kind" in
  address) build=$root/build-asan; options=(-DMELLIFLUX_SANITIZE=ON) ;;
  thread)
    build=$root/build-tsan
    options=(-DMELLIFLUX_SANITIZE=thread -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 address|thread [CTEST_ARGUMENT...]" >&2; exit 2 ;;
esac
ctest_arguments=("$@")
[ ${#ctest_arguments[@]} -eq 0 ] && ctest_arguments=(-j2 --output-on-failure)

# The suite's own packages, then Clang and LLVM's OpenMP runtime (with Archer).
bash "$root/scripts/install-deps.sh"
if [ "$kind" = thread ]; then
  missing=()
  for p in clang libomp-dev; do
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
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "${launcher[@]}" \
  >/dev/null
cmake --build "$build" -j"${JOBS:-2}"
ctest --test-dir "$build" "${ctest_arguments[@]}"
