#!/usr/bin/env bash
# Installs the Debian packages the suite builds against and its tests use
# (nss_wrapper; munge and SLURM for a one-node cluster). Quiet and quick when
# everything is already there; runs apt-get update only when something is missing.
set -euo pipefail

packages=(g++ cmake make libboost-dev libeigen3-dev liblbfgspp-dev libgtest-dev libbenchmark-dev
  libnss-wrapper slurmctld slurmd slurm-client munge xtb)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
