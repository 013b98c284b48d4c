#!/usr/bin/env bash
# Builds Zelmar Photo Repair and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/release
exec build/release/bin/ZelmarPhotoRepair "$@"
