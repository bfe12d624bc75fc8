#!/bin/sh
# `tavrelle sheet` as a script calls it: exit codes, messages on standard error, the PDF it
# writes or does not write. $1: the program, $2: the examples folder.
set -u
program=$1 examples=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED_CODE ARGS...: runs the command, keeps its standard error in $work/NAME.err.
run() {
  name=$1 expected=$2
  shift 2
  "$program" sheet "$@" 2>"$work/$name.err" >/dev/null
  code=$?
  [ "$code" = "$expected" ] || fail "$name: exit code $code, expected $expected ($(cat "$work/$name.err"))"
}
pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }

# Nine pictures, four to a page, captioned with their names.
run names 0 "$examples" -o "$work/s.pdf" --rows "2, 2" --caption name
[ "$(pages "$work/s.pdf")" = 3 ] || fail "names: not 3 pages"
text=$(pdftotext "$work/s.pdf" - 2>/dev/null)
for picture in "$examples"/*.*; do
  name=$(basename "$picture")
  printf '%s' "$text" | grep -qF "$name" || fail "names: $name is not in the PDF's text"
done
grep -qx '9/9' "$work/names.err" || fail "names: no progress 9/9"

# Bad input: the window's messages, exit 1, no file.
run missing 1 "$work/nowhere" -o "$work/missing.pdf"
grep -q 'フォルダを読み込めません: ' "$work/missing.err" || fail "missing: no folder message"
run no_slot 1 "$examples" -o "$work/no_slot.pdf" --rows "0"
grep -q '行構成の設定が正しくないか、配置エリアがありません。' "$work/no_slot.err" ||
  fail "no_slot: no layout message"
mkdir "$work/empty"
run empty 1 "$work/empty" -o "$work/empty.pdf"
grep -q '配置する画像がありません。' "$work/empty.err" || fail "empty: no message"
printf 'not a preset' >"$work/bad.json"
run bad_preset 1 "$examples" -o "$work/bad_preset.pdf" --preset "$work/bad.json"
grep -q '設定を読み込めません: ' "$work/bad_preset.err" || fail "bad_preset: no preset message"

# Usage errors: exit 2, no file.
run no_output 2 "$examples"
run unknown_fit 2 "$examples" -o "$work/unknown_fit.pdf" --fit squash
run bad_page 2 "$examples" -o "$work/bad_page.pdf" --page A9
run odd_page 0 "$examples" -o "$work/odd_page.pdf" --page 100X150 --rows "3, 3"
[ "$(pages "$work/odd_page.pdf")" = 2 ] || fail "odd_page: not 2 pages"
run bad_margins 2 "$examples" -o "$work/bad_margins.pdf" --margins 10,10,10
run unknown_option 2 "$examples" -o "$work/unknown_option.pdf" --colour red
for name in missing no_slot empty bad_preset unknown_fit bad_page bad_margins unknown_option; do
  [ ! -e "$work/$name.pdf" ] || fail "$name: a PDF was written"
done

# A preset, and the options after it override it; those before it do not.
cat >"$work/one.json" <<'JSON'
{"format": "InDesign Tavrelle preset", "version": 1, "page_width_mm": 182, "page_height_mm": 257,
 "margin_top_mm": 10, "margin_bottom_mm": 10, "margin_left_mm": 10, "margin_right_mm": 10,
 "gap_mm": 2, "rows": "1", "height_mode": "auto", "row_ratios": "1", "fit_mode": "center",
 "caption": "none", "caption_height_mm": 5, "caption_size_pt": 8}
JSON
run preset 0 "$examples" -o "$work/preset.pdf" --preset "$work/one.json"
[ "$(pages "$work/preset.pdf")" = 9 ] || fail "preset: not one picture a page"
pdfinfo "$work/preset.pdf" | grep -Eq 'Page size: *51[56](\.[0-9]+)? x 72[89]' || fail "preset: not B5"
run override 0 "$examples" -o "$work/override.pdf" --preset "$work/one.json" --rows "3, 3" --page A4-landscape
[ "$(pages "$work/override.pdf")" = 2 ] || fail "override: the rows after the preset do not count"
pdfinfo "$work/override.pdf" | grep -Eq 'Page size: *84[12](\.[0-9]+)? x 59[45]' || fail "override: not A4 landscape"
run before 0 "$examples" -o "$work/before.pdf" --rows "3, 3" --preset "$work/one.json"
[ "$(pages "$work/before.pdf")" = 9 ] || fail "before: the preset does not override what came before it"

# A picture that cannot be read comes out as a placeholder, named on standard error.
mkdir "$work/broken"
cp "$examples/01_sunset_3x2.jpg" "$work/broken/"
printf 'no picture' >"$work/broken/02_broken.jpg"
run placeholder 0 "$work/broken" -o "$work/placeholder.pdf" --threads 2
grep -q '02_broken.jpg' "$work/placeholder.err" || fail "placeholder: not named"
grep -q '01_sunset' "$work/placeholder.err" && fail "placeholder: a readable picture named"

# Subfolders are read only when asked; the order is the list's.
mkdir -p "$work/tree/b" "$work/tree/a"
cp "$examples/04_flower_1x1.png" "$work/tree/b/img10.png"
cp "$examples/04_flower_1x1.png" "$work/tree/a/img2.png"
run flat 1 "$work/tree" -o "$work/flat.pdf"
run tree 0 "$work/tree" -o "$work/tree.pdf" --subfolders --rows 1 --caption name
[ "$(pages "$work/tree.pdf")" = 2 ] || fail "tree: not the two pictures below the folder"
cp "$work/tree/a/img2.png" "$work/tree/b/img2.png"
run natural 0 "$work/tree/b" -o "$work/natural.pdf" --order natural --rows 1 --caption stem
[ "$(pdftotext -f 1 -l 1 "$work/natural.pdf" - | tr -d '[:space:]')" = img2 ] ||
  fail "natural: img2 is not first"
run code_point 0 "$work/tree/b" -o "$work/code_point.pdf" --order name --rows 1 --caption stem
[ "$(pdftotext -f 1 -l 1 "$work/code_point.pdf" - | tr -d '[:space:]')" = img10 ] ||
  fail "code_point: img10 is not first"

[ "$failures" = 0 ] && echo "sheet command: all passed"
exit "$failures"
