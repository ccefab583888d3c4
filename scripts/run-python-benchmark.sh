#!/usr/bin/env bash
# Builds the Python package and its C++ reference with the `bench` preset (Release, -O2) and
# compares the costs of calls from Python with the same calls from C++; arguments go to
# python/bench/benchmark.py (--repeats N, --file PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target mosa_profile_python mosa_python_reference mosa_profile_cli
exec /usr/bin/python3 python/bench/benchmark.py build/bench "$@"
