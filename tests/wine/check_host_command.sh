#!/usr/bin/env bash
# `tavrelle.exe --check-host` under Wine against the COM test server, registered in the prefix for
# every program: the report on standard output and exit code 0; with a server that drops the
# objects of DoScript's arguments, exit code 1 and the line that says so. `tavrelle.exe sheet` on
# the built-in document: a small folder to a PDF with its captions and the placeholder named, and a
# missing folder refused with exit code 1 and no file.
# Each check leaves its record, with the report, in the support log under
# %LOCALAPPDATA%\Tavrelle\logs.
# Then the README's form, a batch file: the report into its redirect and onto its own output,
# and %ERRORLEVEL% the code.
# Usage: check_host_command.sh TAVRELLE_EXE SERVER_DLL EXAMPLES, with WINEPREFIX, TAVRELLE_WINE and
# WINEPATH set.
set -euo pipefail
exe=${1:?tavrelle.exe} server_dll=${2:?server DLL} examples=${3:?examples folder}
: "${TAVRELLE_WINE:?}"
"$TAVRELLE_WINE" regsvr32 /s "$server_dll" </dev/null >/dev/null 2>&1

# The report and the exit code of one check; the server's mood is TAVRELLE_TEST_SERVER_ARGUMENTS.
check() {
  local status=0
  report=$(TAVRELLE_TEST_SERVER_ARGUMENTS=$1 "$TAVRELLE_WINE" "$exe" --check-host </dev/null \
    2>/dev/null | tr -d '\r') || status=$?
  printf '%s\n' "$report"
  return $status
}
expect() {
  local mood=$1 code=$2 line=$3 status=0
  echo "== server mood: ${mood:-normal}"
  check "$mood" || status=$?
  if [ "$status" != "$code" ]; then
    echo "FAIL: exit code $status, expected $code" >&2
    exit 1
  fi
  if ! grep -qF -- "$line" <<<"$report"; then
    echo "FAIL: no line \"$line\" in the report" >&2
    exit 1
  fi
}
expect "" 0 "○ DoScriptの引数: DoScriptに渡したフレームがスクリプトに届きました"
grep -qF -- "○ 画像の回転: 確認用の画像を回転し" <<<"$report" ||
  { echo "FAIL: no line of the picture's rotation in the report" >&2; exit 1; }
expect dropped 1 "× DoScriptの引数: DoScriptに渡したフレームをスクリプトが受け取れませんでした"

echo "== sheet"
drive_c=$WINEPREFIX/drive_c
rm -rf "$drive_c/pictures" "$drive_c/sheet.pdf" "$drive_c/missing.pdf"
mkdir "$drive_c/pictures"
cp "$examples/01_sunset_3x2.jpg" "$examples/02_mountain_lake_2x3.jpg" "$drive_c/pictures/"
printf 'no picture' >"$drive_c/pictures/03_broken.jpg"
# sheet CODE ARGS...: runs the command; its standard error is in $errors.
sheet() {
  local code=$1 status=0
  shift
  errors=$("$TAVRELLE_WINE" "$exe" sheet "$@" </dev/null 2>&1 >/dev/null | tr -d '\r') || status=$?
  printf '%s\n' "$errors"
  [ "$status" = "$code" ] || { echo "FAIL: sheet $*: exit code $status, expected $code" >&2; exit 1; }
}
sheet 0 'C:\pictures' -o 'C:\sheet.pdf' --rows 2 --caption name
pages=$(pdfinfo "$drive_c/sheet.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 2 ] || { echo "FAIL: sheet: $pages pages, not 2" >&2; exit 1; }
text=$(pdftotext "$drive_c/sheet.pdf" - 2>/dev/null)
for name in 01_sunset_3x2.jpg 02_mountain_lake_2x3.jpg; do
  grep -qF "$name" <<<"$text" ||
    { echo "FAIL: sheet: the caption $name is not in the PDF's text" >&2; exit 1; }
done
grep -qx '3/3' <<<"$errors" || { echo "FAIL: sheet: no progress 3/3" >&2; exit 1; }
grep -qF '03_broken.jpg' <<<"$errors" || { echo "FAIL: sheet: the placeholder is not named" >&2; exit 1; }
sheet 1 'C:\nowhere' -o 'C:\missing.pdf'
grep -qF 'フォルダを読み込めません: ' <<<"$errors" || { echo "FAIL: sheet: no folder message" >&2; exit 1; }
[ ! -e "$drive_c/missing.pdf" ] || { echo "FAIL: sheet: a file for a missing folder" >&2; exit 1; }
log_folder=$("$TAVRELLE_WINE" cmd /c echo %LOCALAPPDATA%\\Tavrelle\\logs </dev/null 2>/dev/null | tr -d '\r')
log=$("$TAVRELLE_WINE" winepath -u "$log_folder" </dev/null 2>/dev/null | tr -d '\r')/log.txt
[ -f "$log" ] || { echo "FAIL: no support log $log_folder\\log.txt" >&2; exit 1; }
records=$(grep -c '| check (command line) | backend: COM$' "$log" || true)
[ "$records" = 2 ] || { echo "FAIL: $records records of the check in the support log, not 2" >&2; exit 1; }
grep -qF -- "  × DoScriptの引数: DoScriptに渡したフレームをスクリプトが受け取れませんでした" "$log" ||
  { echo "FAIL: the support log lacks the failed check's report" >&2; exit 1; }
grep -q '^  DoScript [0-9.]* ms$' "$log" || { echo "FAIL: the support log lists no DoScript call" >&2; exit 1; }
echo "support log: $log_folder\\log.txt, $records records"

# The README's form: a batch file, which waits for the windowed program, so that %ERRORLEVEL%
# holds its code; the report goes to the redirect, and without one to the batch's own output.
echo "== in a batch file"
windows_exe=$("$TAVRELLE_WINE" winepath -w "$exe" </dev/null 2>/dev/null | tr -d '\r')
printf '@echo off\r\n"%s" --check-host > C:\\report.txt\r\necho code=%%ERRORLEVEL%%\r\n"%s" --check-host\r\necho code=%%ERRORLEVEL%%\r\n' \
  "$windows_exe" "$windows_exe" >"$drive_c/check.bat"
rm -f "$drive_c/report.txt"
output=$("$TAVRELLE_WINE" cmd /c 'C:\check.bat' </dev/null 2>/dev/null | tr -d '\r')
printf '%s\n' "$output"
line="○ DoScriptの引数: DoScriptに渡したフレームがスクリプトに届きました"
[ "$(grep -c '^code=0$' <<<"$output")" = 2 ] ||
  { echo "FAIL: the batch file did not get exit code 0 twice" >&2; exit 1; }
grep -qF -- "$line" <<<"$output" || { echo "FAIL: no report on the batch's output" >&2; exit 1; }
grep -qF -- "$line" "$drive_c/report.txt" || { echo "FAIL: no report in the redirect" >&2; exit 1; }
