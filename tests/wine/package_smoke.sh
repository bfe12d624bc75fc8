#!/usr/bin/env bash
# The Windows package as a user gets it, under Wine on a virtual display (this script starts one):
# the zip unpacked into a fresh prefix and started; then the installer, silent, per user and per
# machine: the installed program started, the uninstaller run, and its files, Start-menu entry and
# uninstall key checked gone. With WINESERVER and TAVRELLE_WINE set (CTest).
#   package_smoke.sh PACKAGE_DIR ICU_DLL WORK_DIR
set -euo pipefail
package=${1:?package folder} icu_dll=${2:?icu.dll} work=${3:?work folder}
: "${WINESERVER:?}" "${TAVRELLE_WINE:?}"
here=$(cd "$(dirname "$0")" && pwd)
title="InDesign Tavrelle v2.1"

if [ -z "${TAVRELLE_SMOKE_DISPLAY:-}" ]; then
  exec env TAVRELLE_SMOKE_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$@"
fi

zip=$package/tavrelle-windows-x64.zip
setup=$package/tavrelle-windows-x64-setup.exe
for file in "$zip" "$setup"; do
  [ -f "$file" ] || { echo "FAIL: $file is missing" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix FONTCONFIG_FILE=$here/fonts.conf
unset QT_QPA_PLATFORM QT_PLUGIN_PATH WINEPATH
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
"$here/../support/wine_prefix.sh" setup --icu "$icu_dll" --fonts
drive_c=$WINEPREFIX/drive_c

# Starts a program, waits for its window (the first start in a prefix gathers the fonts, which
# takes a while), takes a screenshot of the screen and checks that it shows more than one colour;
# then ends the program.
start_and_look() {
  local exe=$1 shot=$2
  "$TAVRELLE_WINE" "$exe" </dev/null >"$work/program.log" 2>&1 &
  local pid=$! waited=0
  until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do
    if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 180 ]; then
      echo "FAIL: no window \"$title\" from $exe after ${waited}s" >&2
      cat "$work/program.log" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
  sleep 2  # the first paint
  local geometry
  geometry=$(xwininfo -root -tree | grep "\"$title\"" | head -n 1 | grep -oE '[0-9]+x[0-9]+\+' | head -n 1)
  import -window root "$shot"
  local deviation
  deviation=$(convert "$shot" -format '%[fx:standard_deviation]' info:)
  echo "window $geometry after ${waited}s; screenshot $shot (deviation $deviation)"
  if awk -v d="$deviation" 'BEGIN { exit !(d < 0.05) }'; then
    echo "FAIL: the screenshot is all one colour" >&2
    exit 1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  "$TAVRELLE_WINE" taskkill /f /im tavrelle.exe </dev/null >/dev/null 2>&1 || true
}

echo "== the zip, unpacked into a fresh prefix"
mkdir -p "$drive_c/unpacked"
(cd "$drive_c/unpacked" && cmake -E tar xf "$zip")
start_and_look "$drive_c/unpacked/tavrelle-windows-x64/tavrelle.exe" "$work/zip.png"

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrelle'
for mode in CurrentUser AllUsers; do
  echo "== the installer, silent, /$mode"
  "$TAVRELLE_WINE" "$setup" /S "/$mode" </dev/null >>"$work/install.log" 2>&1
  key=$uninstall_key
  [ $mode = CurrentUser ] || key=${uninstall_key/HKCU/HKLM}
  location=$("$TAVRELLE_WINE" reg query "$key" /v InstallLocation </dev/null 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [ -n "$location" ] || { echo "FAIL: no uninstall key $key" >&2; exit 1; }
  folder=$("$TAVRELLE_WINE" winepath -u "$location" </dev/null 2>/dev/null | tr -d '\r')
  echo "installed in $location"
  [ -f "$folder/tavrelle.exe" ] || { echo "FAIL: no $folder/tavrelle.exe" >&2; exit 1; }
  shortcut=$(find "$drive_c" -path '*Start Menu*' -name 'InDesign Tavrelle.lnk' | head -n 1)
  [ -n "$shortcut" ] || { echo "FAIL: no Start-menu entry" >&2; exit 1; }
  start_and_look "$folder/tavrelle.exe" "$work/installed-$mode.png"

  # The uninstaller copies itself away and returns at once; its copy removes the files.
  "$TAVRELLE_WINE" "$folder/uninstall.exe" /S "/$mode" </dev/null >>"$work/install.log" 2>&1
  for _ in $(seq 1 60); do
    [ -e "$folder" ] || break
    sleep 1
  done
  if [ -e "$folder" ]; then
    echo "FAIL: after uninstalling, $folder still holds:" >&2
    find "$folder" >&2
    exit 1
  fi
  [ ! -e "$shortcut" ] || { echo "FAIL: the Start-menu entry is still there" >&2; exit 1; }
  if "$TAVRELLE_WINE" reg query "$key" </dev/null >/dev/null 2>&1; then
    echo "FAIL: the uninstall key is still there" >&2
    exit 1
  fi
  echo "uninstalled: files, Start-menu entry and key gone"
done
echo "package smoke test passed"
