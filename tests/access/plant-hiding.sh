#!/usr/bin/env bash
# Plants on a mounted ntfs-3g volume the three ways a program hides that the file table
# shows: times set back, a program in a second stream, a program deleted after it ran (one
# alone, one with its folder).
# After unmounting, mend-name-time.py gives the two set back their real creation in their
# name records.
#   plant-hiding.sh MOUNTPOINT
set -euo pipefail
mnt=$1
mkdir -p "$mnt/Tools"
# 2020-01-01 as FILETIME, four times: created, modified, accessed, changed.
old=$(python3 -c 'import struct; t = (1577836800 + 11644473600) * 10**7; print(struct.pack("<4Q", t, t, t, t).hex())')
printf 'MZ set back\n' >"$mnt/Tools/setback.exe"
setfattr -n system.ntfs_times -v "0x$old" "$mnt/Tools/setback.exe"
# Times set back as far as they go: zero, the first moment of 1601.
printf 'MZ zeroed\n' >"$mnt/Tools/zeroed.exe"
setfattr -n system.ntfs_times -v "0x$(python3 -c 'print(bytes(32).hex())')" "$mnt/Tools/zeroed.exe"
printf 'a shopping list\n' >"$mnt/Notes.txt"
setfattr -n user.payload -v "0s$(python3 -c 'import base64; print(base64.b64encode(b"MZ" + bytes(3000)).decode())')" \
  "$mnt/Notes.txt"
# A program deleted with its folder: its name still names the folder, whose freed record
# has moved its sequence number on.
mkdir "$mnt/Dropped"
printf 'MZ dropped\n' >"$mnt/Dropped/stage2.exe"
rm -r "$mnt/Dropped"
printf 'MZ wiped\n' >"$mnt/Tools/wiper.exe"
rm "$mnt/Tools/wiper.exe"
