#!/usr/bin/env bash
# Builds the CPU engine's JIT as a static library without LLVM from Debian's own source package,
# into deps/dynarmic (ignored by git), once: the installed archive is reused while its stamp
# names the same source version and patch. Debian's shared build links LLVM, which costs every program
# about 50 MB of resident memory and 30 ms of start-up.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$root/deps/dynarmic"
work="$root/deps/dynarmic-build"
patchfile="$root/scripts/dynarmic.patch"
version="$(dpkg-query -W -f='${Version}' libdynarmic-dev 2>/dev/null || true)"
[ -n "$version" ] || { echo "libdynarmic-dev is not installed" >&2; exit 1; }
stamp="$version $(sha256sum "$patchfile" | cut -c1-16)"

if [ -f "$prefix/stamp" ] && [ "$(cat "$prefix/stamp")" = "$stamp" ] && [ -f "$prefix/lib/libdynarmic.a" ]; then
  exit 0
fi

# The source package comes from the same suite as the binary one.
if ! apt-get source --print-uris "dynarmic=$version" >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: add a deb-src entry for bookworm, or run this script as root" >&2
    exit 1
  fi
  cat > /etc/apt/sources.list.d/debian-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi

echo "Building the JIT (dynarmic $version, static, without LLVM) into deps/dynarmic"
rm -rf "$work"
mkdir -p "$work"
# dpkg-source applies Debian's patches (which unbundle the libraries Debian packages).
(cd "$work" && apt-get source -qq --download-only "dynarmic=$version" >/dev/null 2>&1 &&
  dpkg-source -x ./*.dsc src >/dev/null)
# Our two changes (see the patch): without fastmem, a JIT makes each memory fallback when a
# translation first needs it, instead of all of them as it is built; and a block ends after 1,024
# instructions, so that code which never branches (a jump into zeroed memory) cannot outgrow the
# code cache.
patch -s -d "$work/src" -p1 < "$patchfile"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DDYNARMIC_USE_LLVM=OFF -DDYNARMIC_TESTS=OFF -DDYNARMIC_WARNINGS_AS_ERRORS=OFF \
  -DDYNARMIC_FRONTENDS=A32 -DDYNARMIC_USE_BUNDLED_EXTERNALS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  >"$work/configure.log" 2>&1 || { tail -30 "$work/configure.log" >&2; exit 1; }
# Its compiler warnings are the library's own: kept in the log, shown only when the build fails.
cmake --build "$work/build" -j "${JOBS:-$(nproc)}" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
# The JIT's own small support library is built with it but not installed.
find "$work/build" -name 'libmcl.a' -exec cp {} "$prefix/lib/" \;
echo "$stamp" > "$prefix/stamp"
rm -rf "$work"
