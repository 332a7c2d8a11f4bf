#!/usr/bin/env bash
# Installs everything the project builds, tests and runs with, from Debian's packages.
# Idempotent: when every package is present it returns at once without touching apt.
set -euo pipefail

packages=(
  # native build, tests, benchmarks, fuzzing
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev liblzma-dev libtommath-dev libssl-dev openssl
  python3
  # cross compilers and the source packages of the cross-built dependencies
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 dpkg-dev
  # running and inspecting the Windows build
  wine64 xvfb xdotool imagemagick wixl osslsigncode
  fonts-wine fonts-wqy-zenhei ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install_deps: installing ${missing[*]}" >&2
sudo_cmd=()
((EUID == 0)) || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
