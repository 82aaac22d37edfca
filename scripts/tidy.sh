#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ source that a build folder
# compiles (default build-test; the benchmarks only where that build has them), using its
# compile commands; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands: build first" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' | while read -r f; do
    grep -qF "\"file\": \"$PWD/$f\"" "$commands" && echo "$f"
done)
printf '%s\n' "${files[@]}" | xargs -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
