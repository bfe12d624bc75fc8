#!/usr/bin/env bash
# The throw-away Wine prefix of every test under Wine (tests/com, tests/wine, package_smoke.sh),
# driven with WINEPREFIX, WINESERVER and TAVRELLE_WINE set.
#   wine_prefix.sh setup [--fonts] [--emoji] [--register DLL]
#       a fresh prefix and a persistent wineserver (no icu.dll: the programs carry their ICU, as
#       on Windows 10 1809); with --fonts the fonts of a Japanese Windows, with --emoji also a
#       colour-bitmap emoji face (one without outlines, which tavrelle.exe keeps out of Qt's
#       reach), with --register a COM server DLL registered (regsvr32)
#   wine_prefix.sh cleanup
#       stops the wineserver and removes the prefix
set -euo pipefail
: "${WINEPREFIX:?}" "${WINESERVER:?}" "${TAVRELLE_WINE:?}"

usage() {
  echo "usage: $0 setup [--fonts] [--emoji] [--register DLL] | cleanup" >&2
  exit 2
}

# With the log of the set-up on failure, since CTest shows only what the script says.
run_logged() {
  if ! "$@" </dev/null >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

install_fonts() {
  # The fonts of the prefix (Wine's fontconfig sees none of the machine's: tests/wine/fonts.conf).
  for font in /usr/share/fonts/opentype/noto/NotoSansCJK-{Regular,Bold}.ttc \
    /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold,Mono,Mono-Bold}.ttf \
    /usr/share/fonts/truetype/liberation2/LiberationSans-{Regular,Bold}.ttf; do
    ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
  # MS Mincho's file, which Poppler takes for Japanese text whose font a PDF names without
  # embedding it (Ryumin, MS-Mincho): Noto Serif CJK stands in for it.
  ln -sf /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc \
    "$WINEPREFIX/drive_c/windows/Fonts/msmincho.ttc"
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
    # The installer's Japanese pages ask for the face by its Japanese name.
    printf '"ＭＳ Ｐゴシック"="Noto Sans CJK JP"\r\n'
    for face in "MS Gothic" "ＭＳ ゴシック" "BIZ UDGothic"; do
      printf '"%s"="Noto Sans Mono CJK JP"\r\n' "$face"
    done
    printf '"Arial"="Liberation Sans"\r\n"Consolas"="DejaVu Sans Mono"\r\n'
  }
  {
    # UTF-16 with its byte-order mark, for the Japanese names whatever the locale.
    printf '\xff\xfe'
    {
      printf 'Windows Registry Editor Version 5.00\r\n\r\n'
      printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
      faces
      printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
      faces
    } | iconv -f UTF-8 -t UTF-16LE
  } >"$reg"
  run_logged "$TAVRELLE_WINE" regedit /S "$reg"
}

case ${1:-} in
  setup)
    shift
    fonts="" emoji="" server_dll=""
    while [ $# -gt 0 ]; do
      case $1 in
        --fonts) fonts=1; shift ;;
        --emoji) emoji=1; shift ;;
        --register) server_dll=${2:?server DLL}; shift 2 ;;
        *) usage ;;
      esac
    done
    "$WINESERVER" -k 2>/dev/null || true  # one left behind by an interrupted run
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Nothing started here may keep CTest's output pipe open, or CTest waits for it to end.
    log=$WINEPREFIX.log
    "$WINESERVER" -p </dev/null >"$log" 2>&1
    # Wine boots a new prefix itself (wineboot --init) before it runs the first program, and
    # waits for that. A second "wineboot --init" starts a second services.exe beside the first,
    # which holds its service database locked for tens of seconds while it starts again the
    # services the first one runs (each fails after 10 s); RpcSs, which COM needs to start a
    # LocalServer32, then fails to start ("Service database locked") and the activation hangs.
    # So the first program is a no-op.
    "$TAVRELLE_WINE" cmd /c exit 0 </dev/null >>"$log" 2>&1
    [ -z "$fonts" ] || install_fonts
    # Wine offers Noto Color Emoji as a face with a character map and no outlines.
    [ -z "$emoji" ] || ln -sf /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf \
      "$WINEPREFIX/drive_c/windows/Fonts/"
    [ -z "$server_dll" ] || run_logged "$TAVRELLE_WINE" regsvr32 /s "$server_dll"
    ;;
  cleanup)
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    ;;
  *)
    usage
    ;;
esac
