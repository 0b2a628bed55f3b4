#!/usr/bin/env bash
# Installs what is needed, builds a release build, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${VX_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/client/hx" ]; then
    exec "$build/client/hx" "$@"
fi
echo "The conference client is not built yet; the libraries and their tests are. Running the tests instead."
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
