#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  gcc-arm-none-eabi libnewlib-arm-none-eabi gdb-multiarch
  libdynarmic-dev libunicorn-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libstb-dev
  libcpp-httplib-dev nlohmann-json3-dev libcli11-dev libgif-dev libcapstone-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  chromium
  curl  # the served phone's requests in the reverse-debugging test
  # to build the JIT without LLVM (scripts/build-dynarmic.sh)
  dpkg-dev libfmt-dev libxbyak-dev libzydis-dev robin-map-dev libboost-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: run  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The JIT as a static library without LLVM, built once into deps/ from Debian's source package.
bash "$(dirname "${BASH_SOURCE[0]}")/build-dynarmic.sh"

# The browser test's playwright-core, from npm.
bash "$(dirname "${BASH_SOURCE[0]}")/install-web-deps.sh"
