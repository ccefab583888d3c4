#!/usr/bin/env bash
# Installs the build and test tools from Debian's packages when any of them is missing, then the
# npm packages of report/ (the charting library inlined into the HTML report, the speedscope
# viewer and the browser driver of the browser tests) as its lock file pins them.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  libsimdjson-dev libcli11-dev libfmt-dev zlib1g-dev libxxhash-dev
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel pybind11-dev python3-pybind11
  python3-numpy python3-pandas python3-pytest python3-dask python3-distributed chromium)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
# Node.js and npm may come from elsewhere than Debian (a newer Node.js bundles its own npm).
command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm ci only when node_modules was not installed from this very lock file.
lock_hash="$(sha256sum report/package-lock.json | cut -d' ' -f1)"
stamp=report/node_modules/.installed-lock.sha256
if [ "$(cat "${stamp}" 2>/dev/null)" != "${lock_hash}" ]; then
  echo "installing the npm packages of report/"
  (cd report && npm ci --no-audit --no-fund --ignore-scripts)
  echo "${lock_hash}" >"${stamp}"
fi
