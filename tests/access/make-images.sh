#!/usr/bin/env bash
# Makes the NTFS test volumes in OUTDIR once (a later call finds them ready), with Debian's
# mkntfs and an ntfs-3g mount; the mount needs root, as CI runs. Parallel test processes
# wait for the first one through a lock.
#   cases.img  every kind of file the reader must copy as The Sleuth Kit does
#   lists.img  entries whose attributes overflow into extension records
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
[ "$out/cases.img" -nt "$here/make-images.sh" ] && [ "$out/cases.img" -nt "$here/plant-hiding.sh" ] &&
  [ "$out/cases.img" -nt "$here/mend-name-time.py" ] && [ "$out/lists.img" -nt "$here/make-images.sh" ] && exit 0

mnt=$(mktemp -d)
trap 'mountpoint -q "$mnt" && umount "$mnt"; rmdir "$mnt"' EXIT

# Forty streams and sixty names do not fit in one record: the file table gives each of the
# two files an attribute list and moves attributes into extension records.
img=$out/lists.tmp
rm -f "$img" && truncate -s 16M "$img"
mkntfs -F -q -f -L lists "$img" >/dev/null 2>&1
ntfs-3g -o streams_interface=xattr "$img" "$mnt"
: >"$mnt/Streams.txt"
for i in $(seq 1 40); do setfattr -n "user.s$i" -v "value $i" "$mnt/Streams.txt"; done
mkdir "$mnt/Links"
printf 'linked\n' >"$mnt/Links/first.txt"
for i in $(seq 1 60); do ln "$mnt/Links/first.txt" "$mnt/Links/another-name-of-the-same-file-$i"; done
umount "$mnt"
mv "$img" "$out/lists.img"

img=$out/cases.tmp
rm -f "$img" && truncate -s 48M "$img"
mkntfs -F -q -f -c 4096 -L cases "$img" >/dev/null 2>&1
ntfs-3g -o streams_interface=xattr "$img" "$mnt"

# Thousands of entries, so the file table runs over several extents of its own.
mkdir -p "$mnt/Many"
for i in $(seq 1 3000); do : >"$mnt/Many/f$i"; done

python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
# A sparse file: data, a hole of 4 MiB, data.
with open(root + '/Sparse.bin', 'wb') as f:
    f.write(b'start' * 1000); f.seek(4 << 20); f.write(b'end' * 1000)
PY

# Compressed: files made in a folder with the compressed flag are compressed by ntfs-3g.
mkdir "$mnt/Packed"
setfattr -n system.ntfs_attrib_be -v 0x00000800 "$mnt/Packed"
python3 -c "import sys; open(sys.argv[1],'wb').write(b''.join(b'line %06d of a compressible text\r\n' % i for i in range(20000)))" \
  "$mnt/Packed/Text.log"

# A second data stream, a hard link, names outside the first plane and letter cases.
mkdir -p "$mnt/Windows/System32/config"
printf 'regf hive stand-in\n%.0s' $(seq 1 300) >"$mnt/Windows/System32/config/SYSTEM"
printf 'main data\n' >"$mnt/Streams.txt"
setfattr -n user.Zone.Identifier -v "$(printf '[ZoneTransfer]\r\nZoneId=3\r\n')" "$mnt/Streams.txt"
ln "$mnt/Windows/System32/config/SYSTEM" "$mnt/Linked.dat"
printf 'outside the plane\n' >"$mnt/Notes-😀𝄞.txt"
printf 'umlaut\n' >"$mnt/Ärger.TXT"
# The registry's files as a collection with -full reads them raw: a stand-in each, with its
# own name inside, and one hive large enough to lie outside its record.
for f in Windows/System32/config/SYSTEM.LOG1 Windows/System32/config/SYSTEM.LOG2 \
  Windows/System32/config/SAM Windows/System32/config/SECURITY Windows/System32/config/DEFAULT \
  Windows/AppCompat/Programs/Amcache.hve Windows/AppCompat/Programs/Amcache.hve.LOG1 \
  Windows/System32/sru/SRUDB.dat Users/bob/NTUSER.DAT Users/bob/ntuser.dat.LOG1 \
  Users/bob/AppData/Local/Microsoft/Windows/UsrClass.dat; do
  mkdir -p "$mnt/$(dirname "$f")"
  printf 'stand-in for %s\n' "$f" >"$mnt/$f"
done
head -c 300000 /dev/urandom >"$mnt/Windows/System32/config/SOFTWARE"
# Free space in holes of two clusters, then a file that has to take them one by one.
python3 - "$mnt" <<'PY'
import errno, os, sys
root = sys.argv[1]
os.mkdir(root + '/Fill')
n = 0
try:
    while True:
        with open('%s/Fill/%d' % (root, n), 'wb') as f:
            f.write(os.urandom(8192))
        n += 1
except OSError as e:
    if e.errno != errno.ENOSPC: raise
for i in range(0, n, 2):
    os.remove('%s/Fill/%d' % (root, i))
with open(root + '/Fragmented.bin', 'wb') as f:
    f.write(os.urandom(256 * 1024))
PY
bash "$here/plant-hiding.sh" "$mnt"
umount "$mnt"
python3 "$here/mend-name-time.py" "$img" /Tools/setback.exe
python3 "$here/mend-name-time.py" "$img" /Tools/zeroed.exe
mv "$img" "$out/cases.img"
