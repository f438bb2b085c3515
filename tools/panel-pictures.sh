#!/usr/bin/env bash
# Builds the normal configuration and draws the display panel's pages to PNG
# under build/default/pictures/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target q7150panelpics
mkdir -p build/default/pictures
cd build/default/bin
./q7150panelpics ../pictures "$@"
