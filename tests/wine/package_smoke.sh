#!/usr/bin/env bash
# The Windows package as a user gets it, under Wine on a virtual display (this script starts one):
# the zip unpacked into a fresh prefix that has an emoji face without outlines, and started; then the installer, silent, without a mode
# (per user) and per machine: the uninstall entry checked, the installed program started; while it
# runs, installing over it and uninstalling it are refused and leave files and entry as they were;
# then the entry's quiet uninstall command run as a deployment tool runs it (ENTRY_RUNNER, which
# waits for it), and its exit code, files, Start-menu entry and uninstall key checked gone once it
# has returned. With WINESERVER and TAVRELLE_WINE set (CTest). The prefix has no icu.dll, as
# Windows 10 1809 has none.
#   package_smoke.sh PACKAGE_DIR WORK_DIR ENTRY_RUNNER
set -euo pipefail
package=${1:?package folder} work=${2:?work folder} entry_runner=${3:?run_uninstall_entry.exe}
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
# With a colour-bitmap emoji face, which users install and which Qt's engine cannot take.
"$here/../support/wine_prefix.sh" setup --fonts --emoji
drive_c=$WINEPREFIX/drive_c
if find "$drive_c/windows" -iname icu.dll | grep -q .; then
  echo "FAIL: the prefix has an icu.dll" >&2
  exit 1
fi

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

# A running program: started, and its window waited for.
start_program() {
  "$TAVRELLE_WINE" "$1" </dev/null >"$work/program.log" 2>&1 &
  program=$!
  for _ in $(seq 1 180); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$title\"" && return
    sleep 1
  done
  echo "FAIL: no window from $1" >&2
  exit 1
}
stop_program() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  "$TAVRELLE_WINE" taskkill /f /im tavrelle.exe </dev/null >/dev/null 2>&1 || true
}

echo "== the zip, unpacked into a fresh prefix"
mkdir -p "$drive_c/unpacked"
(cd "$drive_c/unpacked" && cmake -E tar xf "$zip")
# What the package owes its users beside the program: the licence, every library's source
# version, the guide, Poppler's Japanese data; and the complete source beside it.
for file in LICENSE.txt licenses/SOURCES.txt licenses/poppler/COPYING3 guide/index.html \
  share/poppler/cMap/Adobe-Japan1/UniJIS-UCS2-H share/poppler/cidToUnicode/Adobe-Japan1; do
  [ -s "$drive_c/unpacked/tavrelle-windows-x64/$file" ] ||
    { echo "FAIL: the zip has no $file" >&2; exit 1; }
done
grep -q '^poppler [0-9]' "$drive_c/unpacked/tavrelle-windows-x64/licenses/SOURCES.txt" ||
  { echo "FAIL: SOURCES.txt names no poppler version" >&2; exit 1; }
source_archive=$(find "$package" -maxdepth 1 -name 'tavrelle-*-source.tar.xz' | head -n 1)
source_files=$([ -z "$source_archive" ] || tar -tJf "$source_archive")
grep -q '/scripts/package-windows$' <<<"$source_files" ||
  { echo "FAIL: no source archive with the scripts beside the package" >&2; exit 1; }
echo "licence, SOURCES.txt, guide, Adobe-Japan1 data and $(basename "$source_archive") there"
start_and_look "$drive_c/unpacked/tavrelle-windows-x64/tavrelle.exe" "$work/zip.png"

# The program lays out a folder with its own ICU: the folder typed into the folder field, quoted
# as Explorer's "パスのコピー" gives it, lists its pictures (the list's part of the window changes).
echo "== the zip's program lays out a typed folder"
mkdir -p "$drive_c/pictures"
for colour in red green blue; do convert -size 60x40 "xc:$colour" "$drive_c/pictures/$colour.png"; done
list_part() {  # the list's part of the window: x y of the window, output file
  import -window root -crop "400x150+$(($1 + 390))+$(($2 + 50))" "$3"
}
start_program "$drive_c/unpacked/tavrelle-windows-x64/tavrelle.exe"
sleep 2
window=$(xdotool search --name "^$title\$" | head -n 1)
read -r x y < <(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
list_part "$x" "$y" "$work/list-before.png"
xdotool mousemove $((x + 60)) $((y + 51)) click 1  # into the folder field, below the first heading
sleep 1
xdotool type --delay 20 '"C:\pictures"'
xdotool key Return
sleep 3
list_part "$x" "$y" "$work/list-after.png"
import -window root "$work/typed-folder.png"
changed=$(compare -metric AE "$work/list-before.png" "$work/list-after.png" null: 2>&1 || true)
stop_program
echo "list part: $changed pixels changed; screenshot $work/typed-folder.png"
if ! [ "${changed%%[. ]*}" -ge 200 ] 2>/dev/null; then
  echo "FAIL: the typed folder listed nothing" >&2
  exit 1
fi

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrelle'
# One value of a key, empty when there is none.
reg_value() {
  "$TAVRELLE_WINE" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2  *REG_[A-Z_]* *//p"
}
has_key() { "$TAVRELLE_WINE" reg query "$1" </dev/null >/dev/null 2>&1; }
# The uninstall entry's quiet command, as the registry holds it, run by ENTRY_RUNNER as a
# deployment tool runs it; its exit code is the command's.
quiet_uninstall() {
  "$TAVRELLE_WINE" "$entry_runner" "${1%%\\*}" QuietUninstallString </dev/null \
    >>"$work/install.log" 2>&1
}

# Without a mode, silent or not, the installer installs for the user alone: no key in HKLM and
# nothing under Program Files.
for mode in "" AllUsers; do
  echo "== the installer, silent, ${mode:-without a mode}"
  if [ "$mode" = AllUsers ]; then
    # Over a per-user copy, which it removes: one copy, one entry and one shortcut afterwards.
    "$TAVRELLE_WINE" "$setup" /S </dev/null >>"$work/install.log" 2>&1
    per_user=$(reg_value "$uninstall_key" InstallLocation)
    [ -n "$per_user" ] || { echo "FAIL: no per-user copy to install over" >&2; exit 1; }
    per_user=$("$TAVRELLE_WINE" winepath -u "$per_user" </dev/null 2>/dev/null | tr -d '\r')
  fi
  "$TAVRELLE_WINE" "$setup" /S ${mode:+/$mode} </dev/null >>"$work/install.log" 2>&1
  key=$uninstall_key other=${uninstall_key/HKCU/HKLM}
  if [ "$mode" = AllUsers ]; then key=$other other=$uninstall_key; fi
  location=$(reg_value "$key" InstallLocation)
  [ -n "$location" ] || { echo "FAIL: no uninstall key $key" >&2; exit 1; }
  if has_key "$other"; then echo "FAIL: also an uninstall key $other" >&2; exit 1; fi
  case $mode:$location in
    :*"Program Files"*) echo "FAIL: a per-user install in $location" >&2; exit 1 ;;
    AllUsers:*"Program Files"*) ;;
    AllUsers:*) echo "FAIL: a per-machine install in $location" >&2; exit 1 ;;
  esac
  for value in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString; do
    [ -n "$(reg_value "$key" $value)" ] || { echo "FAIL: the entry has no $value" >&2; exit 1; }
  done
  # Both commands run the uninstaller in place, so that they are waited for: the quiet one is the
  # other with /S.
  quiet=$(reg_value "$key" QuietUninstallString)
  case $quiet in
    *" /S _?=$location") ;;
    *) echo "FAIL: the quiet uninstall command $quiet does not run in place" >&2; exit 1 ;;
  esac
  [ "$(reg_value "$key" UninstallString)" = "${quiet/ \/S _?=/ _?=}" ] ||
    { echo "FAIL: the uninstall commands differ by more than /S" >&2; exit 1; }
  echo "entry: $(reg_value "$key" DisplayName) $(reg_value "$key" DisplayVersion)," \
    "$(reg_value "$key" Publisher), $(reg_value "$key" EstimatedSize) KB," \
    "icon $(reg_value "$key" DisplayIcon)"
  folder=$("$TAVRELLE_WINE" winepath -u "$location" </dev/null 2>/dev/null | tr -d '\r')
  echo "installed in $location"
  [ -f "$folder/tavrelle.exe" ] || { echo "FAIL: no $folder/tavrelle.exe" >&2; exit 1; }
  shortcut=$(find "$drive_c" -path '*Start Menu*' -name 'InDesign Tavrelle.lnk' | head -n 1)
  [ -n "$shortcut" ] || { echo "FAIL: no Start-menu entry" >&2; exit 1; }
  guide_shortcut=$(find "$drive_c" -path '*Start Menu*' -name 'InDesign Tavrelle の使い方.lnk' | head -n 1)
  [ -n "$guide_shortcut" ] || { echo "FAIL: no Start-menu entry of the guide" >&2; exit 1; }
  shortcuts=$(find "$drive_c" -path '*Start Menu*' -name 'InDesign Tavrelle.lnk' | wc -l)
  [ "$shortcuts" = 1 ] || { echo "FAIL: $shortcuts Start-menu entries" >&2; exit 1; }
  if [ "$mode" = AllUsers ]; then
    [ ! -e "$per_user" ] || { echo "FAIL: the per-user copy is still in $per_user" >&2; exit 1; }
    echo "the per-user copy removed: one copy, one entry, one Start-menu entry"
  fi
  start_and_look "$folder/tavrelle.exe" "$work/installed-${mode:-default}.png"

  if [ -z "$mode" ]; then
    echo "== the program started while the installer's pages are shown"
    # Installing over it asks, right before the files change, that it be closed; cancelled, the
    # setup ends with exit code 2 and every file as it was.
    before=$(find "$folder" -type f | sort | xargs md5sum)
    "$TAVRELLE_WINE" "$setup" </dev/null >>"$work/install.log" 2>&1 &
    installer=$!
    setup_windows() { xdotool search --name "^InDesign Tavrelle 2.1 " 2>/dev/null || true; }
    for _ in $(seq 1 60); do [ -n "$(setup_windows)" ] && break; sleep 1; done
    pages=$(setup_windows | head -n 1)
    [ -n "$pages" ] || { echo "FAIL: no installer window" >&2; exit 1; }
    start_program "$folder/tavrelle.exe"
    # Without a window manager the program's window would cover the installer's buttons.
    xdotool windowmove "$(xdotool search --name "^$title\$" | head -n 1)" 700 400
    xdotool windowraise "$pages"
    read -r px py < <(xdotool getwindowgeometry "$pages" |
      sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
    # 次へ on the licence's and the mode's pages, インストール on the folder's: clicked until the
    # question comes, since a loaded machine may show a page after the click meant for it (a click
    # on the progress page's greyed button does nothing).
    box=""
    for _ in $(seq 1 40); do
      sleep 2
      for window in $(setup_windows); do
        [ "$window" = "$pages" ] || box=$window
      done
      [ -n "$box" ] && break
      xdotool mousemove $((px + 422)) $((py + 441)) click 1
    done
    [ -n "$box" ] || { echo "FAIL: no question that the program be closed" >&2; exit 1; }
    sleep 1
    import -window root "$work/running-at-install.png"
    read -r bx by < <(xdotool getwindowgeometry "$box" |
      sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
    read -r bw bh < <(xdotool getwindowgeometry "$box" |
      sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    xdotool mousemove $((bx + bw * 2 / 3)) $((by + bh - 22)) click 1  # キャンセル
    status=0
    wait "$installer" || status=$?
    [ $status = 2 ] || { echo "FAIL: the cancelled setup ended with $status, not 2" >&2; exit 1; }
    [ "$(find "$folder" -type f | sort | xargs md5sum)" = "$before" ] ||
      { echo "FAIL: the files changed while the program ran" >&2; exit 1; }
    stop_program
    echo "asked before the files changed (screenshot $work/running-at-install.png), cancelled: exit code 2, files kept"

    echo "== installing over and uninstalling the running program"
    start_program "$folder/tavrelle.exe"
    before=$(find "$folder" -type f | sort | xargs md5sum)
    status=0
    "$TAVRELLE_WINE" "$setup" /S </dev/null >>"$work/install.log" 2>&1 || status=$?
    [ $status = 2 ] || { echo "FAIL: installing over it ended with $status, not 2" >&2; exit 1; }
    status=0
    quiet_uninstall "$key" || status=$?
    [ $status = 2 ] || { echo "FAIL: uninstalling it ended with $status, not 2" >&2; exit 1; }
    [ "$(find "$folder" -type f | sort | xargs md5sum)" = "$before" ] ||
      { echo "FAIL: the files changed while the program ran" >&2; exit 1; }
    has_key "$key" || { echo "FAIL: the entry went while the program ran" >&2; exit 1; }
    [ -e "$shortcut" ] || { echo "FAIL: the Start-menu entry went while the program ran" >&2; exit 1; }
    stop_program
    echo "refused while running: files, entry and Start-menu entry kept"
  fi

  status=0
  quiet_uninstall "$key" || status=$?
  [ $status = 0 ] || { echo "FAIL: the quiet uninstall ended with $status" >&2; exit 1; }
  # Nothing is waited for: the command has returned once the files are gone.
  if [ -e "$folder" ]; then
    echo "FAIL: after uninstalling, $folder still holds:" >&2
    find "$folder" >&2
    exit 1
  fi
  [ ! -e "$shortcut" ] || { echo "FAIL: the Start-menu entry is still there" >&2; exit 1; }
  [ ! -e "$guide_shortcut" ] || { echo "FAIL: the guide's Start-menu entry is still there" >&2; exit 1; }
  if has_key "$key"; then
    echo "FAIL: the uninstall key is still there" >&2
    exit 1
  fi
  echo "uninstalled by the entry's quiet command: exit code 0, files, Start-menu entry and key gone"
done
echo "package smoke test passed"
