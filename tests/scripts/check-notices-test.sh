#!/usr/bin/env bash
# scripts/check-notices on small builds made here: a program and its link map naming the
# archives a case needs. Each case says whether the check passes and, when it fails, what its
# message must name.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/deps"
: >"$scratch/deps/libmystery.a"
: >"$scratch/deps/libevtx.a"
# The notices with libgcrypt's version changed, as after an update of Debian's package.
cp -r "$top/notices" "$scratch/stale"
sed -i -E 's/^(Debian source package: libgcrypt20) [^ ,(]+/\1 0.9-1/' "$scratch/stale/libgcrypt20"

failures=0
number=0
# program (native, windows), notices folder, expected status, text the output must hold, archives...
check() {
  local program=$1 notices=$2 want=$3 says=$4; shift 4
  number=$((number + 1))
  local build=$scratch/build$number
  mkdir -p "$build"
  if [ "$program" = native ]; then cp /bin/true "$build/quillmor-collect"; else : >"$build/quillmor-collect.exe"; fi
  {
    echo "Archive member included to satisfy reference by file (symbol)"
    echo
    for a in "$@"; do printf '%s(member.o)\n                              main.o (symbol)\n' "$a"; done
    echo
    echo "Discarded input sections"
    echo
    echo "/usr/lib/x86_64-linux-gnu/libnotlinked.a(x.o) after the section, never read"
  } >"$build/quillmor-collect.map"
  local out status
  out=$("$top/scripts/check-notices" --notices "$notices" "$build" 2>&1)
  status=$?
  if [ $status != "$want" ] || ! grep -qF -- "$says" <<<"$out"; then
    echo "case $number ($program, $*): status $status, wanted $want and \"$says\"; it said:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

n=$top/notices
mingw=/usr/x86_64-w64-mingw32/lib
check native "$n" 0 "every library has its notice" /usr/lib/x86_64-linux-gnu/libc_nonshared.a "$scratch/deps/libevtx.a"
check native "$n" 1 "libgtest.a (/usr/lib/x86_64-linux-gnu/libgtest.a) in the native program: notices/libraries has no line for googletest" \
  /usr/lib/x86_64-linux-gnu/libgtest.a
check native "$n" 1 "libmystery.a ($scratch/deps/libmystery.a) in the native program: no notice names it" \
  "$scratch/deps/libmystery.a" "$scratch/deps/libevtx.a"
check windows "$n" 0 "every library has its notice" "$mingw/libz.a" "$mingw/libgcrypt.a" "$mingw/libwinpthread.a" \
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++.a "$scratch/deps/libevtx.a"
check windows "$n" 1 "no line for zlib that names windows" /usr/lib/x86_64-linux-gnu/libz.a
check windows "$scratch/stale" 1 "notices/libgcrypt20 does not name version" "$mingw/libgcrypt.a"
check windows "$n" 1 "names no library" 

# A build without its map is not passed over.
mkdir -p "$scratch/nomap" && cp /bin/true "$scratch/nomap/quillmor-collect"
if out=$("$top/scripts/check-notices" "$scratch/nomap" 2>&1) || ! grep -q "quillmor-collect.map is missing" <<<"$out"; then
  echo "a build without a map: $out"; failures=$((failures + 1))
fi

[ $failures = 0 ] && echo "check-notices: all $((number + 1)) cases hold"
exit $((failures > 0))
