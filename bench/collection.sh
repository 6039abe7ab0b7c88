#!/usr/bin/env bash
# A whole collection of the planted machine under Wine, default and -quick: wall time,
# processor time and peak memory of the run, and each step's time as the manifest records
# it. The planted prefix is the one scripts/e2e leaves in build/e2e-prefix (made when
# missing). Needs scripts/build native windows.
#
# usage: bench/collection.sh [runs, default 1] [Windows program, default this tree's build]
# (another build's program shows what a change costs, on the same machine and prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
runs=${1:-1}
exe=$(realpath "${2:-$top/build/windows/quillmor-collect.exe}")
native=$top/build/native/quillmor-collect
export WINEPREFIX=$top/build/e2e-prefix WINEDEBUG=-all
password=bench-password-0123
work=$top/build/bench-collection
/usr/bin/time --version 2>&1 | grep -q GNU || { echo "Error: GNU time is missing (Debian package time)" >&2; exit 2; }
[ -x "$native" ] && [ -f "$exe" ] || { echo "Error: build first: scripts/build native windows" >&2; exit 2; }
[ -d "$WINEPREFIX/drive_c" ] || scripts/e2e >/dev/null
rm -rf "$work" && mkdir -p "$work"

# The program's own Wine process: the kernel keeps 15 characters of its name, and the prefix
# is in its environment.
program_pid() {
  local pid
  for pid in $(pgrep -x -- "quillmor-collec"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# Samples the program's peak resident size (VmHWM, which only grows) and its processor
# time until it ends. Wine does not make the programs it starts children of the run, so
# their time is not in the figure; the last tenth of a second may be missing from it.
watch_program() {  # output file: peak KiB, processor ticks
  local pid="" peak=0 ticks=0 hwm t
  for _ in $(seq 1 200); do pid=$(program_pid) && break; sleep 0.05; done
  [ -n "$pid" ] || { echo "0 0" >"$1"; return; }
  while [ -r "/proc/$pid/status" ]; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    t=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}' || true)
    [ -n "$t" ] && ticks=$t
    sleep 0.1
  done
  echo "$peak $ticks" >"$1"
}

one_run() {  # label, arguments...
  local label=$1; shift
  local dir=$work/$label folder="bench-$label"
  rm -rf "$WINEPREFIX/drive_c/$folder" "$dir" && mkdir -p "$dir"
  watch_program "$dir/program" &
  local watcher=$!
  QUILLMOR_PASSWORD=$password /usr/bin/time -o "$dir/time" -f "%e" \
    scripts/wine-run "$exe" -yes -out "C:\\$folder" "$@" >"$dir/out" 2>&1 || true
  wait "$watcher"
  local pkg
  pkg=$(ls "$WINEPREFIX/drive_c/$folder"/evidence-*.zip 2>/dev/null | head -1 || true)
  [ -n "$pkg" ] || { echo "$label: no package (see $dir/out)" >&2; return 1; }
  QUILLMOR_PASSWORD=$password "$native" open "$pkg" "$dir/opened" >/dev/null
  read -r peak ticks <"$dir/program"
  python3 - "$label" "$(tail -1 "$dir/time")" "$peak" "$ticks" "$(getconf CLK_TCK)" "$dir/opened/manifest.json" <<'PY'
import json, sys
label, wall, peak_kib, ticks, hz, manifest = sys.argv[1:]
print(f"{label}: wall {float(wall):.1f} s, processor time of the program {int(ticks) / int(hz):.1f} s, "
      f"its peak memory {int(peak_kib) / 1024:.1f} MiB")
for s in json.load(open(manifest))["steps"]:
    print(f"  {s['name']:<32} {s['state']:<8} {s.get('took', '')}")
PY
}

for i in $(seq 1 "$runs"); do
  one_run "default-$i"
  one_run "quick-$i" -quick
done
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"/drive_c/bench-*
