#!/usr/bin/env bash
# Builds liblzma for the Windows programs from Debian's own xz-utils source
# package, as Debian ships no mingw build of it. Two static builds:
#   full/     encoder and decoder with threads, for qav.exe and qavpack.exe
#   decoder/  LZMA2 decoding only, size-optimised, for the stub
# The source comes through apt's source mechanism with a private list (the
# machine's apt configuration is left as it is), and dpkg-source checks it
# against the signed .dsc. The result is kept in OUT (default build/deps/xz):
# a second run with the same version does nothing.
#
# Usage: scripts/build-liblzma-mingw.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The native build uses Debian's liblzma-dev: both sides stay on one upstream release.
XZ_DEB_VERSION=5.4.1-1+deb12u1
XZ_UPSTREAM=${XZ_DEB_VERSION%%-*}
out=$(realpath -m "${1:-$root/build/deps/xz}")

common=(--disable-shared --enable-static --disable-xz --disable-xzdec --disable-lzmadec
        --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls
        --disable-rpath)
full_flags="-O2"
full_args=(--enable-threads=vista)
# The stub's: only what a container's stream needs, small, without unwind tables.
decoder_flags="-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables"
decoder_args=(--disable-threads --enable-small --disable-encoders --enable-decoders=lzma1,lzma2
              --enable-checks=crc32 --disable-match-finders --disable-microlzma
              --disable-lzip-decoder)
# A build is redone when its version or its recipe changes.
stamp() { echo "$out/$1.$XZ_DEB_VERSION.$(echo "$2 ${common[*]}" | md5sum | cut -c1-8).done"; }
full_stamp=$(stamp full "$full_flags ${full_args[*]}")
decoder_stamp=$(stamp decoder "$decoder_flags ${decoder_args[*]}")
[ -f "$full_stamp" ] && [ -f "$decoder_stamp" ] && exit 0

native=$(dpkg-query -W -f='${Version}' liblzma-dev 2>/dev/null || true)
if [ -n "$native" ] && [ "${native%%-*}" != "$XZ_UPSTREAM" ]; then
  echo "build-liblzma-mingw: liblzma-dev $native is not upstream $XZ_UPSTREAM;" \
       "update XZ_DEB_VERSION in $0" >&2
  exit 1
fi

host=x86_64-w64-mingw32
work="$out/work"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
cd "$work"

# The first stanza of apt's own Debian sources (the main archive), as deb-src.
parts=$(apt-config dump | sed -n 's/^Dir::Etc::sourceparts "\(.*\)";/\1/p')
src=/etc/apt/$parts/debian.sources
[ -f "$src" ] || src=$(ls /etc/apt/"$parts"/*.sources | head -n1)
awk 'NF==0{exit} {print}' "$src" \
  | sed -e 's/^Types: deb$/Types: deb-src/' -e 's/^Suites: .*/Suites: bookworm/' > src.sources
O=(-o Dir::Etc::SourceList="$work/src.sources" -o Dir::Etc::SourceParts=/nonexistent
   -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
echo "build-liblzma-mingw: fetching xz-utils $XZ_DEB_VERSION source"
apt-get "${O[@]}" -qq update
apt-get "${O[@]}" -qq source --download-only "xz-utils=$XZ_DEB_VERSION"
# apt checked the .dsc against the Sources index of the signed Release file;
# dpkg-source checks every tarball against the .dsc's hashes and applies
# Debian's patches. (The uploader's own signature needs debian-keyring: not
# needed for that chain, so its warning is filtered out.)
dpkg-source -x "xz-utils_$XZ_DEB_VERSION.dsc" src 2>&1 | grep -v -e '^gpgv:' -e 'verify inline signature' -e 'applying' || true
[ -f src/configure ] || { echo "build-liblzma-mingw: dpkg-source failed" >&2; exit 1; }

build() {  # NAME STAMP CFLAGS CONFIGURE-ARGS...
  local name=$1 done=$2 cflags=$3
  shift 3
  [ -f "$done" ] && return 0
  echo "build-liblzma-mingw: building the $name library"
  rm -rf "$out/$name" "$work/b-$name"
  mkdir -p "$work/b-$name"
  (cd "$work/b-$name" &&
   CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib CFLAGS="$cflags" \
     ../src/configure --host=$host "${common[@]}" --prefix="$out/$name" "$@" >configure.log &&
   make -j2 -C src/liblzma >make.log && make -C src/liblzma install >install.log)
  rm -f "$out/$name".*.done
  touch "$done"
}
build full "$full_stamp" "$full_flags" "${full_args[@]}"
build decoder "$decoder_stamp" "$decoder_flags" "${decoder_args[@]}"

rm -rf "$work"
echo "build-liblzma-mingw: liblzma $XZ_DEB_VERSION in $out"
