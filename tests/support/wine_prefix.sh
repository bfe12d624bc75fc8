#!/usr/bin/env bash
# A throw-away Wine prefix for the Windows program, driven with WINEPREFIX, WINESERVER and
# TAVRELLE_WINE set (CTest, or package_smoke.sh).
#   wine_prefix.sh setup ICU_DLL   a fresh prefix, a persistent wineserver, the icu.dll that
#                                  Windows 10 ships and Wine lacks, the fonts of a Japanese Windows
#   wine_prefix.sh cleanup         stops the wineserver and removes the prefix
set -euo pipefail
: "${WINEPREFIX:?}" "${WINESERVER:?}" "${TAVRELLE_WINE:?}"

case ${1:-} in
  setup)
    icu_dll=${2:?icu.dll}
    "$WINESERVER" -k 2>/dev/null || true  # one left behind by an interrupted run
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Nothing started here may keep CTest's output pipe open, or CTest waits for it to end.
    log=$WINEPREFIX.log
    "$WINESERVER" -p </dev/null >"$log" 2>&1
    "$TAVRELLE_WINE" wineboot --init </dev/null >>"$log" 2>&1
    cp "$icu_dll" "$WINEPREFIX/drive_c/windows/system32/icu.dll"
    # The fonts of the prefix (Wine's fontconfig sees none of the machine's: tests/wine/fonts.conf).
    for font in /usr/share/fonts/opentype/noto/NotoSansCJK-{Regular,Bold}.ttc \
      /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold,Mono,Mono-Bold}.ttf \
      /usr/share/fonts/truetype/liberation2/LiberationSans-{Regular,Bold}.ttf; do
      ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    # The faces of a Japanese Windows, as the Debian fonts that stand in for them here (Wine has
    # none of its own without fonts-wine): Noto CJK for the Japanese faces and for the system's
    # dialog face (Tahoma, which Japanese Windows replaces), Liberation Sans (Arial's widths) for
    # Arial and DejaVu Sans Mono for Consolas, as fontconfig does on Linux.
    # GDI takes a face by its FontSubstitutes name; Qt looks a family up among the faces Wine lists,
    # which include the names of Wine's Replacements key, so both keys get every name.
    reg=$WINEPREFIX/fonts.reg
    faces() {
      for face in "Yu Gothic UI" "Yu Gothic" "Meiryo UI" "Meiryo" "MS UI Gothic" "MS PGothic" \
        "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
        printf '"%s"="Noto Sans CJK JP"\r\n' "$face"
      done
      for face in "MS Gothic" "BIZ UDGothic"; do
        printf '"%s"="Noto Sans Mono CJK JP"\r\n' "$face"
      done
      printf '"Arial"="Liberation Sans"\r\n"Consolas"="DejaVu Sans Mono"\r\n'
    }
    {
      printf 'REGEDIT4\r\n\r\n'
      printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
      faces
      printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
      faces
    } >"$reg"
    if ! "$TAVRELLE_WINE" regedit /S "$reg" </dev/null >>"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  cleanup)
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    ;;
  *)
    echo "usage: $0 setup ICU_DLL | cleanup" >&2
    exit 2
    ;;
esac
