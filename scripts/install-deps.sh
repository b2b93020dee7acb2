#!/usr/bin/env bash
# Installs the Debian packages the suite builds against and its tests use
# (nss_wrapper; munge and SLURM for a one-node cluster; chromium for the
# browser tests of resultpage; ASE, whose socket client the tests of the Socket
# force field run, and CP2K for its example), and the npm packages of resultpage from its
# lock file (tools/resultpage/package-lock.json: 3Dmol.js, which the build
# embeds, and playwright-core, which drives chromium in the tests). Quiet and
# quick when everything is already there; runs apt-get update only when
# something is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(g++ cmake make libboost-dev libeigen3-dev liblbfgspp-dev libgtest-dev libbenchmark-dev
  libnss-wrapper slurmctld slurmd slurm-client munge xtb python3-ase)
# The browser of the tests and the CP2K client of the socket example; where
# they cannot be installed their tests report themselves skipped.
optional=(chromium cp2k)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# Node.js and npm may come from another source than Debian's packages.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
missing_optional=()
for p in "${optional[@]}"; do
  installed "$p" || missing_optional+=("$p")
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
  $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing: ${missing_optional[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing_optional[@]}" >/dev/null ||
    echo "Could not install ${missing_optional[*]}: the browser tests of resultpage will be skipped"
fi

# The npm packages exactly as the lock file pins them (npm ci checks each
# package against the lock file's hash). No install scripts run, and no
# tool may fetch a browser of its own: the tests use Debian's chromium.
page="$root/tools/resultpage"
stamp="$page/node_modules/.melliflux-package-lock.json"
if ! cmp -s "$page/package-lock.json" "$stamp"; then
  echo "Installing the npm packages of tools/resultpage (package-lock.json)"
  (cd "$page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund \
    --loglevel=error >/dev/null)
  cp "$page/package-lock.json" "$stamp"
fi
