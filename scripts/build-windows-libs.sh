#!/usr/bin/env bash
# Builds the Linux build's two fast engines for 64-bit Windows: libdeflate (the compressor) and
# ISA-L (the reader's inflate), and libarchive (the tar layer of .tar.gz), static, from Debian's
# own source packages (apt checks their signatures and checksums), since Debian ships none of them
# for mingw-w64. They go into BUILD/third_party/prefix (lib/ and include/, as
# cmake/mingw-w64.cmake looks for them).
# Each is built once per source version; when all are there it prints nothing and takes a moment.
#
#   build-windows-libs.sh BUILD   the Windows build folder (scripts/build-windows.sh passes it)
set -euo pipefail
build="${1:?usage: build-windows-libs.sh BUILD}"
third="$build/third_party"
prefix="$third/prefix"
triple=x86_64-w64-mingw32
jobs="${ZWINGEL_JOBS:-$(nproc)}"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# apt knows Debian's source packages only with a deb-src entry. Where there is none, one is made
# from the machine's own Debian entry (deb822, Types: deb) in a file of its own, so it names
# whatever mirror the machine already uses.
ensure_sources() {
  if [ -n "$(apt-cache showsrc --only-source libdeflate 2>/dev/null)" ]; then return; fi
  local list=/etc/apt/sources.list.d/debian.sources
  local src=/etc/apt/sources.list.d/zwingel-deb-src.sources
  if [ ! -f "$src" ]; then
    if [ ! -f "$list" ]; then
      echo "build-windows-libs: no $list to derive a deb-src entry from;" \
        "add one for Debian's source packages" >&2
      exit 1
    fi
    sed 's/^Types:.*/Types: deb-src/' "$list" | $sudo tee "$src.part" >/dev/null
    $sudo mv "$src.part" "$src"
  fi
  $sudo apt-get update -qq >/dev/null
}

# The newest source version apt offers of package $1.
source_version() {
  apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# Unpacks source package $1 at version $2 into $third/$1-$2/ (apt-get source writes into the
# current folder) and prints the unpacked tree's path.
fetch() {
  local pkg="$1" version="$2" dir="$third/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1) || {
      echo "build-windows-libs: apt-get source $pkg=$version failed" >&2
      exit 1
    }
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$pkg*" | head -n 1
}

# libdeflate's own make file; naming the archiver matters: from the -posix compiler's name it
# would derive one that does not exist.
build_libdeflate() {
  local tree="$1"
  make -s -C "$tree" -j "$jobs" CC="$triple-gcc-posix" AR="$triple-ar" \
    libdeflatestatic.lib >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$tree/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  cp "$tree/libdeflate.h" "$prefix/include/"
}

# ISA-L's Unix make file knows mingw; its assembler is nasm (the make file's default, yasm, is
# not needed). Headers go where Debian's libisal-dev puts them: include/isa-l/.
build_isal() {
  local tree="$1"
  make -s -C "$tree" -f Makefile.unx -j "$jobs" arch=mingw AS=nasm \
    CC="$triple-gcc-posix" AR="$triple-ar" lib >/dev/null 2>&1 || {
    echo "build-windows-libs: ISA-L did not build in $tree" >&2
    exit 1
  }
  mkdir -p "$prefix/lib" "$prefix/include/isa-l"
  cp "$tree/bin/isa-l.a" "$prefix/lib/libisal.a"
  cp "$tree"/include/*.h "$prefix/include/isa-l/"
}

# libarchive's own CMake build, cut down to the library: no programs or tests, and every optional
# library (compression filters, crypto, XML, ACLs, extended attributes, iconv) left out, since
# Zwingel uses only its tar formats and does its own compression. Without POSIX_REGEX_LIB=NONE
# its configure stops at "libgcc not found".
build_libarchive() {
  local tree="$1" out="$1/build-mingw"
  # 3.6.2's pax writer refuses an entry whose name the C library's multibyte form cannot hold,
  # which on Windows (no UTF-8 locale in msvcrt) is every name with a character past U+00FF,
  # although it writes the pax header's UTF-8 from the wide form. The check also takes the wide
  # form here, as later libarchive releases do.
  local pax="$tree/libarchive/archive_write_set_format_pax.c"
  grep -q 'archive_entry_pathname_w(entry_original) == NULL' "$pax" ||
    sed -i 's/^\tif (archive_entry_pathname(entry_original) == NULL) {$/\tif (archive_entry_pathname(entry_original) == NULL \&\&\n\t    archive_entry_pathname_w(entry_original) == NULL) {/' "$pax"
  grep -q 'archive_entry_pathname_w(entry_original) == NULL' "$pax" || {
    echo "build-windows-libs: the pax writer's name check was not found in $pax" >&2
    exit 1
  }
  local off=()
  local option
  for option in TAR CPIO CAT TEST INSTALL ZLIB BZip2 LZMA LZ4 ZSTD LZO LIBB2 LIBXML2 EXPAT \
    PCREPOSIX LIBGCC OPENSSL MBEDTLS NETTLE CNG ACL XATTR ICONV WERROR; do
    off+=("-DENABLE_$option=OFF")
  done
  cmake -S "$tree" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER="$triple-gcc-posix" -DCMAKE_RC_COMPILER="$triple-windres" \
    -DCMAKE_FIND_ROOT_PATH="/usr/$triple" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DBUILD_SHARED_LIBS=OFF -DPOSIX_REGEX_LIB=NONE "${off[@]}" >/dev/null 2>&1 || {
    echo "build-windows-libs: libarchive did not configure in $out" >&2
    exit 1
  }
  cmake --build "$out" --target archive_static --parallel "$jobs" >/dev/null 2>&1 || {
    echo "build-windows-libs: libarchive did not build in $out" >&2
    exit 1
  }
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$(find "$out" -name 'libarchive*.a' | head -n 1)" "$prefix/lib/libarchive.a"
  cp "$tree/libarchive/archive.h" "$tree/libarchive/archive_entry.h" "$prefix/include/"
}

ensure_sources
for pkg in libdeflate libisal libarchive; do
  version="$(source_version "$pkg")"
  [ -n "$version" ] || { echo "build-windows-libs: apt has no source of $pkg" >&2; exit 1; }
  # libarchive's stamp names its change (build_libarchive), so a build without it is redone.
  stamp="$prefix/.$pkg-$version"
  [ "$pkg" = libarchive ] && stamp="$stamp-wide-names"
  [ -f "$stamp" ] && continue
  rm -f "$prefix/.$pkg-"*
  tree="$(fetch "$pkg" "$version")"
  case "$pkg" in
    libdeflate) build_libdeflate "$tree" ;;
    libisal) build_isal "$tree" ;;
    libarchive) build_libarchive "$tree" ;;
  esac
  # The licence text, kept with the library for the notices beside the programs.
  mkdir -p "$prefix/share/licenses"
  case "$pkg" in
    libdeflate) cp "$tree/COPYING" "$prefix/share/licenses/libdeflate.txt" ;;
    libisal) cp "$tree/LICENSE" "$prefix/share/licenses/isa-l.txt" ;;
    libarchive) cp "$tree/COPYING" "$prefix/share/licenses/libarchive.txt" ;;
  esac
  touch "$stamp"
done
