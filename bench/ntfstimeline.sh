#!/usr/bin/env bash
# ntfs-timeline beside The Sleuth Kit's `fls -r -m /` on one volume of many entries, in the
# same run: entries of the file table per second and the peak memory of each, from the image
# and from its $MFT alone, and whether their lines agree.
#   bench/ntfstimeline.sh [IMAGE]   (without IMAGE, makes build/ntfs-bench/timeline.img:
#                                    200,000 empty files in 200 folders, as root; it stays for
#                                    later runs)
# Needs the native build (scripts/build native).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build/ntfs-bench
tool=$top/build/native/tools/ntfs-timeline
[ -x "$tool" ] || { echo "no $tool: run scripts/build native first" >&2; exit 2; }
mkdir -p "$work"
image=${1:-$work/timeline.img}
if [ ! -f "$image" ]; then
  truncate -s 2G "$image.tmp"
  mkntfs -F -q -f "$image.tmp" >/dev/null 2>&1
  mnt=$(mktemp -d)
  ntfs-3g "$image.tmp" "$mnt"
  python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(200):
    os.mkdir('%s/d%03d' % (root, d))
    for i in range(1000):
        os.close(os.open('%s/d%03d/file-%04d.txt' % (root, d, i), os.O_CREAT | os.O_WRONLY))
PY
  umount "$mnt" && rmdir "$mnt"
  mv "$image.tmp" "$image"
fi
icat "$image" 0 >"$work/timeline.mft"

# Runs a command with its output to a file and prints its wall time, entries per second and
# peak resident memory.
entries=
measure() {
  local what=$1 out=$2
  shift 2
  /usr/bin/time -v "$@" >"$out" 2>"$work/time" || true
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time" | awk -F: '{s=0; for (i=1; i<=NF; i++) s=s*60+$i; print s}')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  [ -n "$entries" ] || entries=$(grep -m1 '^0|/\$OrphanFiles|' "$out" | cut -d'|' -f3)
  printf '%-28s %8.2f s %10.0f entries/s %8.1f MiB peak %9d lines\n' "$what" "$wall" \
    "$(echo "$entries / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$(wc -l <"$out")"
}
measure "fls -r -m /" "$work/fls.body" fls -r -m / "$image"
measure "ntfs-timeline, the image" "$work/image.body" "$tool" "$image"
measure "ntfs-timeline, its \$MFT" "$work/mft.body" "$tool" "$work/timeline.mft"
echo "entries in the file table: $entries"
sort "$work/fls.body" >"$work/fls.sorted"
for b in image mft; do
  echo "lines of the $b run that fls does not print, and lines of fls it does not: $(sort "$work/$b.body" |
    comm -3 - "$work/fls.sorted" | wc -l)"
done
rm -f "$work"/*.body "$work/fls.sorted" "$work/time" "$work/timeline.mft"
