#!/usr/bin/env bash
# The two NTFS libraries of Debian on one large volume, beside icat: entries per second over
# the whole file table, and the copy of one large fragmented file and of the $MFT; then our
# own reader's copy of the same two (bench/ntfscopy) and icat's, taking turns.
#   bench/ntfslibs.sh [IMAGE]   (without IMAGE, makes build/ntfs-bench/big.img: 1,000,000
#                                entries and a 500 MiB file; about 20 minutes, as root)
# Needs libtsk-dev beside libfsntfs-dev (apt-get install libtsk-dev); it is not in setup
# because only this comparison uses it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build/ntfs-bench
mkdir -p "$work"
image=${1:-$work/big.img}
if [ ! -f "$image" ]; then
  truncate -s 6G "$image.tmp"
  mkntfs -F -q -f "$image.tmp" >/dev/null 2>&1
  mnt=$(mktemp -d)
  ntfs-3g "$image.tmp" "$mnt"
  python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
chunk = os.urandom(256 * 1024)
with open(root + '/frag.bin', 'wb') as a, open(root + '/filler.bin', 'wb') as b:
    for i in range(2000):
        a.write(chunk); a.flush(); os.fsync(a.fileno())
        b.write(chunk[:128 * 1024]); b.flush(); os.fsync(b.fileno())
for d in range(1000):
    os.mkdir('%s/d%04d' % (root, d))
    for i in range(1000):
        os.close(os.open('%s/d%04d/f%04d.txt' % (root, d, i), os.O_CREAT | os.O_WRONLY))
PY
  umount "$mnt" && rmdir "$mnt"
  mv "$image.tmp" "$image"
fi
g++ -O2 -std=c++17 "$top/bench/ntfslibs.cpp" -o "$work/ntfslibs" $(pkg-config --cflags --libs libfsntfs tsk)
big=$(ifind -n /frag.bin "$image")
echo "runs of /frag.bin: $(istat "$image" "$big" | sed -n '/\$DATA/,$p' | tail -n +2 | tr ' ' '\n' |
  grep -v '^$' | awk 'NR>1 && $1!=p+1 {r++} {p=$1} END {print r+1}')"
"$work/ntfslibs" "$image" walk-fsntfs
"$work/ntfslibs" "$image" walk-tsk
# Our own reader (the one the collection copies with) comes from the bench build.
ours=$top/build/bench/bench/ntfscopy
[ -x "$ours" ] || "$top/scripts/build" bench >/dev/null
for what in "$big" 0; do
  "$work/ntfslibs" "$image" copy-fsntfs "$what" "$work/out"
  "$work/ntfslibs" "$image" copy-tsk "$what" "$work/out"
  # Ours and icat take turns, three rounds, and must give the same bytes.
  for round in 1 2 3; do
    rm -f "$work/out"
    "$ours" "$image" "$what" "$work/out"
    start=$(date +%s.%N); icat "$image" "$what" >"$work/icat"; end=$(date +%s.%N)
    echo "icat copy of $what: $(stat -c %s "$work/icat") bytes in $(echo "$end - $start" | bc) s"
    cmp -s "$work/out" "$work/icat" || echo "our copy of $what differs from icat's"
  done
done
rm -f "$work/out" "$work/icat"
