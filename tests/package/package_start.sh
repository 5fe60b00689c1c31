#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch
# root and starts the unpacked program on a virtual screen with a fresh home:
# it must answer --version and reach its enrolment window.
set -euo pipefail
build="$1"
work=$(mktemp -d)
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
  [ -n "${screen:-}" ] && kill "$screen" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/qdarchives_*.deb)
# Outputs are read whole before they are searched: with pipefail, a grep -q
# that stops at its first match fails the writer with SIGPIPE now and then.
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *fonts-noto-cjk* ]] || { echo "the package does not depend on the fonts: $depends"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/QDArchives usr/share/applications/qdarchives.desktop \
            usr/share/icons/hicolor/48x48/apps/qdarchives.png usr/share/metainfo/cn.qdsoftware.qdarchives.metainfo.xml \
            "usr/share/qdarchives/QD档案管理系统单机版说明.html"; do
  [ -e "$work/root/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
version=$("$work/root/usr/bin/QDArchives" --version)
[[ "$version" == QDArchives\ * ]] || { echo "--version said: $version"; exit 1; }
help=$("$work/root/usr/bin/QDArchives" --help)
[[ "$help" == *--version* ]] || { echo "--help does not list --version"; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The server picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
screen=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the virtual screen did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
"$work/root/usr/bin/QDArchives" >"$work/program.log" 2>&1 &
program=$!
for _ in $(seq 300); do
  if xdotool search --name '注册窗口' >/dev/null 2>&1; then
    echo "the unpacked program reached its enrolment window"
    exit 0
  fi
  kill -0 "$program" 2>/dev/null || { echo "the program ended:"; cat "$work/program.log"; exit 1; }
  sleep 0.1
done
echo "no enrolment window within 30 s:"; cat "$work/program.log"; exit 1
