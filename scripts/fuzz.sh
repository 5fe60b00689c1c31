#!/usr/bin/env bash
# Builds the backup reader's fuzz target with clang and runs it for the given
# seconds (default 180) on the corpus in fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
for p in clang libclang-rt-14-dev qt6-base-dev zlib1g-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=" $p"
done
if [ -n "${missing:-}" ]; then
  $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends $missing
fi
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz
mkdir -p build-fuzz/corpus
cp -n fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
exec build-fuzz/fuzz_backupfile -max_total_time="${1:-180}" -max_len=200000 build-fuzz/corpus
