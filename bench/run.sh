#!/bin/sh
# Runs every benchmark of a release build against its peers:  bench/run.sh BUILD_DIR [MiB]
# The corpus is generated once into bench/out/ and reused.
set -eu
build=${1:?usage: bench/run.sh BUILD_DIR [MiB]}
mib=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/out"
"$here/install-peers.sh"
corpus="$here/out/corpus-sjis-$mib.txt"
[ -f "$corpus" ] || "$build/bench/zuka_gen_corpus" "$corpus" "$mib"
for b in "$build"/bench/zuka_*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$corpus"
done
