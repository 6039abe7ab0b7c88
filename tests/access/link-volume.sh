#!/usr/bin/env bash
# Before the Windows tests under Wine: the NTFS test volume behind the prefix's raw C:
# device (dosdevices/c:: with two colons), so that \\.\C: reads the image while C:\ stays
# the prefix's folder; and icat's copies of what the tests read through it, as reference.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$top/build/ntfs-images
bash "$top/tests/access/make-images.sh" "$out"
prefix=${WINEPREFIX:-$top/build/wineprefix}
mkdir -p "$prefix/dosdevices"
ln -sfn "$out/cases.img" "$prefix/dosdevices/c::"
exec 9>"$out/.lock"
flock 9
if [ ! "$out/cases.mft" -nt "$out/cases.img" ]; then
  icat "$out/cases.img" 0 >"$out/cases.mft.tmp" && mv "$out/cases.mft.tmp" "$out/cases.mft"
  icat "$out/cases.img" 2 >"$out/cases.logfile.tmp" && mv "$out/cases.logfile.tmp" "$out/cases.logfile"
  # The registry's files as "registry/<name>" holds them, for the raw copy of -full.
  mkdir -p "$out/registry"
  while read -r name path; do
    icat "$out/cases.img" "$(ifind -n "$path" "$out/cases.img")" >"$out/registry/$name"
  done <<'LIST'
SYSTEM /Windows/System32/config/SYSTEM
SYSTEM.LOG1 /Windows/System32/config/SYSTEM.LOG1
SOFTWARE /Windows/System32/config/SOFTWARE
SAM /Windows/System32/config/SAM
Amcache.hve /Windows/AppCompat/Programs/Amcache.hve
SRUDB.dat /Windows/System32/sru/SRUDB.dat
NTUSER-bob.DAT /Users/bob/NTUSER.DAT
UsrClass-bob.dat /Users/bob/AppData/Local/Microsoft/Windows/UsrClass.dat
LIST
fi
