#!/usr/bin/env bash
# Installs the Python package mosa_profile into a virtual environment, by default .venv in the
# repository: scripts/install-python.sh [FOLDER]. The environment sees Debian's numpy and pandas
# (--system-site-packages); pip builds the package offline from this checkout, with Debian's
# setuptools, pybind11 and a Release build of the C++ libraries. Then run FOLDER/bin/python.
set -euo pipefail
venv="$(realpath -m "${1:-$(dirname "$0")/../.venv}")"
cd "$(dirname "$0")/.."

scripts/install-deps.sh
/usr/bin/python3 -m venv --system-site-packages "${venv}"
"${venv}/bin/python" -m pip install --quiet --no-build-isolation --no-index ./python
rm -rf python/build python/mosa_profile.egg-info
echo "installed: ${venv}/bin/python -c 'import mosa_profile'"
