#!/usr/bin/env bash
# SQLite is reached through db/ alone, a PostgreSQL server through db/pg/ alone: no other folder
# of the program includes their headers or calls their C APIs, so that each provider fits behind
# db/ without touching the rest. The tests and the benchmarks set up their fixtures and floors
# with SQLite's own calls, and may.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
if found=$(grep -rnE '\bsqlite3_[a-z0-9_]+[[:space:]]*\(|#[[:space:]]*include[[:space:]]*[<"]sqlite3\.h[>"]' \
    --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git \
    --exclude-dir=db --exclude-dir=tests --exclude-dir=bench .); then
    echo "SQLite called outside db/:" >&2
    echo "$found" >&2
    exit 1
fi
# libpq likewise: db/pg/ alone includes its header and calls it.
if found=$(grep -rnE '\bPQ[a-zA-Z0-9_]+[[:space:]]*\(|#[[:space:]]*include[[:space:]]*[<"]libpq-fe\.h[>"]' \
    --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git \
    --exclude-dir=pg --exclude-dir=tests --exclude-dir=bench .); then
    echo "libpq called outside db/pg/:" >&2
    echo "$found" >&2
    exit 1
fi
