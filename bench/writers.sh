#!/usr/bin/env bash
# The writers benchmark against the records file and a throwaway PostgreSQL server of its own
# (tests/support/pgserver.sh: a socket in a temporary folder, no TCP port, stopped at the end),
# syncing every commit to disk as the records file does.
# Run from the source folder: bench/writers.sh [writers_bench options].
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps build bench test
cmake -S . -B build-bench -DKESTRAN_BENCH=ON -DKESTRAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target writers_bench >/dev/null
state=$(mktemp -d)
trap 'tests/support/pgserver.sh stop "$state/pg"' EXIT
KESTRAN_PG_DURABLE=1 tests/support/pgserver.sh start "$state/pg"
dir=$(cat "$state/pg/dir")
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
"$bindir/createdb" -h "$dir" -U kestran writers
./build-bench/bench/writers_bench --server "host=$dir user=kestran dbname=writers" "$@"
