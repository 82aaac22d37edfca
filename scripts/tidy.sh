#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ source, using the compile
# commands of a build folder (default build-test); fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 2; }
git ls-files '*.cpp' | xargs -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
