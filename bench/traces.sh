#!/usr/bin/env bash
# The readers of Prefetch files, the Amcache hive and the SRUM database beside Debian's own
# readers of the same real files, in one run: files, entries or rows per second of each.
# Ours are timed in process by Google Benchmark (no start-up, no text written); the
# reference tools as whole processes, which also pay their start-up and write text. The
# figures of both sides are wall-clock rates.
#   bench/traces.sh   (needs scripts/build bench and ../shared/artefact-samples)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$top/build/bench/bench
samples=$top/../shared/artefact-samples
for p in prefetch_bench amcache_bench srum_bench; do
  [ -x "$bin/$p" ] || { echo "no $bin/$p: run scripts/build bench first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours() {  # benchmark program: its items per second, as Google Benchmark counted them
  "$bin/$1" --benchmark_format=json --benchmark_min_time=1 2>/dev/null |
    python3 -c 'import json, sys
for b in json.load(sys.stdin)["benchmarks"]: print("%-22s %12.0f /s" % (b["name"], b["items_per_second"]))'
}

rate() {  # items, seconds
  python3 -c 'import sys; print("%12.0f /s" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"
}

seconds() {  # command...: its wall time
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  python3 -c 'import sys; print(float(sys.argv[2]) - float(sys.argv[1]))' "$start" "$end"
}

pf=("$samples"/win10/Prefetch/*.pf)
echo "Prefetch, ${#pf[@]} Windows 10 files (compressed)"
ours prefetch_bench
echo "sccainfo, a process per file   $(rate ${#pf[@]} "$(seconds bash -c 'for f in "$@"; do sccainfo "$f"; done' _ "${pf[@]}")")"

hive=$samples/win10/Amcache/Amcache.hve
entries=$(regripper -r "$hive" -p amcache 2>/dev/null | grep -c '^Hash: ' || true)
echo "Amcache, the Windows 10 sample ($entries entries regripper lists)"
ours amcache_bench
echo "regripper -p amcache           $(rate "$entries" "$(seconds regripper -r "$hive" -p amcache)")"

srum=$samples/win10/SRUM-clean/SRUDB.dat
echo "SRUM, the Windows 10 sample's network and resource tables"
ours srum_bench
t=$(seconds esedbexport -t "$work/x" -T '{973F5D5C-1D90-4944-BE8E-24B94231A174}' "$srum")
t2=$(seconds esedbexport -t "$work/y" -T '{D10CA2FE-6FCF-4F6D-848E-B2E99266FA89}' "$srum")
rows=$(cat "$work"/x.export/* "$work"/y.export/* 2>/dev/null | wc -l)
rows=$((rows - 2))
echo "esedbexport, both tables ($rows rows) $(rate "$rows" "$(python3 -c "print($t + $t2)")")"
