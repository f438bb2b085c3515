#!/usr/bin/env bash
# Builds the normal configuration and runs the demo, which boots the stand-in world and draws.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target q7150demo
cd build/default/bin
./q7150demo "$@"
