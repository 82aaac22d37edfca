#!/usr/bin/env bash
# SQLite is reached through db/ alone: no other folder of the program includes its header or calls
# its C API, so that a second records provider fits behind db/ without touching the rest. The
# tests and the benchmarks set up their fixtures and floors with SQLite's own calls, and may.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
if found=$(grep -rnE '\bsqlite3_[a-z0-9_]+[[:space:]]*\(|#[[:space:]]*include[[:space:]]*[<"]sqlite3\.h[>"]' \
    --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git \
    --exclude-dir=db --exclude-dir=tests --exclude-dir=bench .); then
    echo "SQLite called outside db/:" >&2
    echo "$found" >&2
    exit 1
fi
