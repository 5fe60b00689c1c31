#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them for the given
# seconds (default 180) on its corpus: the backup reader (fuzz/corpus) or,
# with "reportstream" as the second argument, the template stream reader
# (fuzz/corpus-reportstream), or with "xls" the .xls reader (fuzz/corpus-xls).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
for p in clang libclang-rt-14-dev qt6-base-dev zlib1g-dev libminizip-dev libexpat1-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=" $p"
done
if [ -n "${missing:-}" ]; then
  $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends $missing
fi
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz
if [ "${2:-backupfile}" = "reportstream" ]; then
  mkdir -p build-fuzz/corpus-reportstream
  cp -n fuzz/corpus-reportstream/* build-fuzz/corpus-reportstream/ 2>/dev/null || true
  # The font library keeps its caches to the end of the process: not ours to report.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  exec build-fuzz/fuzz_reportstream -max_total_time="${1:-180}" -max_len=200000 -rss_limit_mb=2048 -detect_leaks=0 \
    build-fuzz/corpus-reportstream
fi
if [ "${2:-backupfile}" = "xls" ]; then
  mkdir -p build-fuzz/corpus-xls
  cp -n fuzz/corpus-xls/* build-fuzz/corpus-xls/ 2>/dev/null || true
  exec build-fuzz/fuzz_xls -max_total_time="${1:-180}" -max_len=200000 -rss_limit_mb=2048 build-fuzz/corpus-xls
fi
mkdir -p build-fuzz/corpus
cp -n fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
exec build-fuzz/fuzz_backupfile -max_total_time="${1:-180}" -max_len=200000 build-fuzz/corpus
