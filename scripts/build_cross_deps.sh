#!/usr/bin/env bash
# Cross-builds libcurl (Schannel), liblzma and LibTomMath for both MinGW-w64 triplets
# from Debian's source packages, into a cache outside the checkout.
#
# The cache key is made of the exact source versions (the same as the installed native
# -dev packages, so the native and Windows builds use one upstream release), the cross
# compiler's version and this script's own hash. A warm run only checks the key.
#
#   QXA_CACHE_DIR   cache root (default /var/cache/qxa_setup_net)
# Result: $QXA_CACHE_DIR/deps/active -> $QXA_CACHE_DIR/deps/<key>, holding one prefix per triplet.
set -euo pipefail

cache=${QXA_CACHE_DIR:-/var/cache/qxa_setup_net}
triplets=(x86_64-w64-mingw32 i686-w64-mingw32)
jobs=$(nproc)

version_of() { dpkg-query -W -f='${Version}' "$1"; }
curl_ver=$(version_of libcurl4-openssl-dev)
xz_ver=$(version_of liblzma-dev)
tommath_ver=$(version_of libtommath-dev)
gcc_ver=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)-$(i686-w64-mingw32-gcc-posix -dumpfullversion)
script_hash=$(sha256sum "$0" | cut -c1-12)
key=$(printf '%s\n' "curl=$curl_ver" "xz=$xz_ver" "tommath=$tommath_ver" "gcc=$gcc_ver" "script=$script_hash" \
      | sha256sum | cut -c1-16)
dest="$cache/deps/$key"

if [[ -f "$dest/.complete" ]]; then
  ln -sfn "$dest" "$cache/deps/active"
  echo "cross deps: cached ($dest)"
  exit 0
fi

echo "cross deps: building into $dest (curl $curl_ver, xz-utils $xz_ver, libtommath $tommath_ver, gcc $gcc_ver)"
rm -rf "$dest"
mkdir -p "$dest/src" "$cache/apt/lists/partial" "$cache/apt/sources.list.d"

# A private apt configuration with source entries mirroring the machine's own,
# so /etc/apt stays untouched.
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$cache/apt/sources.list.d/debian-src.sources"
  : > "$cache/apt/sources.list"
else
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$cache/apt/sources.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=$cache/apt/sources.list"
          -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
          -o "Dir::State::Lists=$cache/apt/lists"
          -o APT::Sandbox::User=root -qq)
apt-get "${apt_opts[@]}" update
(cd "$dest/src" && apt-get "${apt_opts[@]}" source "curl=$curl_ver" "xz-utils=$xz_ver" "libtommath=$tommath_ver" >/dev/null)

src_dir() { find "$dest/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }
curl_src=$(src_dir curl)
xz_src=$(src_dir xz-utils)
tommath_src=$(src_dir libtommath)

build_tommath() {  # triplet prefix
  local t=$1 prefix=$2 work="$dest/work/$1/libtommath"
  mkdir -p "$work" && cp -a "$tommath_src/." "$work/"
  make -C "$work" -j"$jobs" CC="$t-gcc-posix" AR="$t-ar" RANLIB="$t-ranlib" CFLAGS="-O2" \
       PREFIX="$prefix" LIBPATH="$prefix/lib" INCPATH="$prefix/include" libtommath.a install >/dev/null
}

build_lzma() {
  local t=$1 prefix=$2 work="$dest/work/$1/xz"
  mkdir -p "$work"
  (cd "$work" && "$xz_src/configure" --host="$t" --prefix="$prefix" --enable-static --disable-shared \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
      --disable-scripts --disable-doc --disable-nls CC="$t-gcc-posix" >/dev/null)
  make -C "$work/src/liblzma" -j"$jobs" install >/dev/null
}

build_curl() {
  local t=$1 prefix=$2 work="$dest/work/$1/curl"
  cmake -S "$curl_src" -B "$work" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$0")/.." && pwd)/cmake/toolchain-mingw-$([[ $t == x86_64* ]] && echo x86_64 || echo i686).cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DCURL_ZLIB=OFF -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >/dev/null
  cmake --build "$work" -j"$jobs" >/dev/null
  cmake --install "$work" >/dev/null
}

build_triplet() {
  local t=$1 prefix="$dest/$1"
  mkdir -p "$prefix"
  build_tommath "$t" "$prefix"
  build_lzma "$t" "$prefix"
  build_curl "$t" "$prefix"
}

pids=()
for t in "${triplets[@]}"; do
  build_triplet "$t" > "$dest/build-$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "cross deps: build for ${triplets[$i]} failed; log follows" >&2
    tail -n 60 "$dest/build-${triplets[$i]}.log" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1

rm -rf "$dest/work" "$dest/src"
touch "$dest/.complete"
ln -sfn "$dest" "$cache/deps/active"
# Older keys are no longer used by anything.
find "$cache/deps" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
echo "cross deps: done ($dest)"
