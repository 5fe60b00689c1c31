#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them on their committed seeds.
#   scripts/fuzz.sh [seconds] [target]
# target: backupfile (default; seeds in fuzz/corpus), reportstream, xls, xlsx,
# csv, picture (seeds in fuzz/corpus-<target>), or "all" to run each in turn.
# A crash, a leak in our code, a hang or an out-of-memory ends it with a
# failure; the input that did it is left in build-fuzz/.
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
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build build-fuzz
seconds="${1:-180}"
# Leak detection stays on; only leaks inside other libraries are suppressed (see the file).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run() {
  local target="$1" seeds="fuzz/corpus-$1"
  [ "$target" = backupfile ] && seeds="fuzz/corpus"
  local corpus="build-fuzz/corpus-run-$target"
  mkdir -p "$corpus"
  cp -rn "$seeds"/. "$corpus"/ 2>/dev/null || true
  local options=(-max_total_time="$seconds" -max_len=200000 -rss_limit_mb=2048 -timeout=25
                 -artifact_prefix="build-fuzz/$target-")
  echo "== fuzz_$target for ${seconds} s"
  local log="build-fuzz/$target.log" status=0
  "build-fuzz/fuzz_$target" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -A40 -m1 -E "ERROR: |runtime error|Timeout|out-of-memory" "$log" || tail -n 40 "$log"
    echo "== fuzz_$target failed; the input is in build-fuzz/$target-*"
    return "$status"
  fi
  tail -n 1 "$log"
}
if [ "${2:-backupfile}" = all ]; then
  for target in backupfile reportstream xls xlsx csv picture; do run "$target"; done
else
  run "${2:-backupfile}"
fi
