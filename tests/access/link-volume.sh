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
fi
