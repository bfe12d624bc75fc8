#!/usr/bin/env bash
# The format cases of the imaging tests, made at test time into DIR: one file per case and
# DIR/cases.txt, one line per case: "file kind width_pt height_pt red green blue", the natural size
# the file must probe to and the colour of its thumbnail's point at a quarter of its width and
# height. Every picture is the same one at 72 ppi, 160 × 100 pixels: a dark blue field with a
# yellow rectangle over its upper left quarter, so that a picture read mirrored, upside down or with its
# channels swapped shows the wrong colour there. The raster files come from ImageMagick; the PDF
# and AI files are written here (Debian's ImageMagick may not write PDF).
#   tests/imaging/make_format_cases.sh DIR
set -euo pipefail
dir=${1:?folder}
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

convert -size 160x100 xc:'rgb(30,40,140)' -fill 'rgb(230,200,40)' -draw 'rectangle 0,0 79,49' \
  -density 72 -units PixelsPerInch picture.png
convert -size 50x50 xc:'rgb(20,200,20)' -density 72 -units PixelsPerInch second-page.png

yellow="230 200 40"
# The yellow in grey, as ImageMagick makes it.
grey=$(convert picture.png -colorspace Gray -format '%[fx:int(255*p{10,10}.r+0.5)]' info:)
grey="$grey $grey $grey"
cases=()
# raster NAME KIND EXPECTED_COLOUR CONVERT_OPTIONS...
raster() {
  local name=$1 kind=$2 colour=$3
  shift 3
  convert picture.png -units PixelsPerInch -density 72 "$@" "$name"
  cases+=("$name $kind 160 100 $colour")
}
raster tiff-rgb8-none.tif raster "$yellow" -type TrueColor -depth 8 -compress None
raster tiff-rgb8-lzw.tif raster "$yellow" -type TrueColor -depth 8 -compress LZW
raster tiff-rgb16-zip.tif raster "$yellow" -type TrueColor -depth 16 -compress Zip
raster tiff-rgb16-planar-lzw.tif raster "$yellow" -type TrueColor -depth 16 -interlace Plane -compress LZW
raster tiff-cmyk8-lzw.tif raster "$yellow" -colorspace CMYK -type ColorSeparation -depth 8 -compress LZW
raster tiff-cmyk16-zip.tif raster "$yellow" -colorspace CMYK -type ColorSeparation -depth 16 -compress Zip
raster tiff-cmyk16-none.tif raster "$yellow" -colorspace CMYK -type ColorSeparation -depth 16 -compress None
raster tiff-cmyk16-tiles.tif raster "$yellow" -colorspace CMYK -type ColorSeparation -depth 16 -compress Zip -define tiff:tile-geometry=64x64
raster tiff-rgb8-planar-tiles.tif raster "$yellow" -type TrueColor -depth 8 -interlace Plane -define tiff:tile-geometry=48x32
raster tiff-grey8-none.tif raster "$grey" -colorspace Gray -type Grayscale -depth 8 -compress None
raster tiff-grey16-lzw.tif raster "$grey" -colorspace Gray -type Grayscale -depth 16 -compress LZW
raster psd-rgb8.psd psd "$yellow" -type TrueColor -depth 8
raster psd-rgb16.psd psd "$yellow" -type TrueColor -depth 16
raster psd-cmyk8.psd psd "$yellow" -colorspace CMYK -type ColorSeparation -depth 8
raster psd-cmyk16.psd psd "$yellow" -colorspace CMYK -type ColorSeparation -depth 16
raster psd-grey8.psd psd "$grey" -colorspace Gray -type Grayscale -depth 8
raster psd-grey16.psd psd "$grey" -colorspace Gray -type Grayscale -depth 16
# The other formats the Windows package brings readers for: CMYK JPEG (Adobe's inverted form, as
# ImageMagick writes it) and WebP.
raster jpeg-cmyk.jpg raster "$yellow" -colorspace CMYK -type ColorSeparation -quality 95
raster webp-lossless.webp raster "$yellow" -define webp:lossless=true
# A BigTIFF at 96 ppi: its resolution is read from its own directory layout.
convert picture.png -units PixelsPerInch -density 96 -compress LZW TIFF64:bigtiff-96ppi.tif
cases+=("bigtiff-96ppi.tif raster 120 75 $yellow")
# A file of two pages shows its first.
convert picture.png second-page.png -units PixelsPerInch -density 72 -type TrueColor -depth 8 -compress Zip tiff-two-pages-zip.tif
cases+=("tiff-two-pages-zip.tif raster 160 100 $yellow")

# pdf NAME MEDIA_BOX CROP_BOX CONTENT [RESOURCES]: one page drawn with CONTENT, its cross-reference
# table right.
pdf() {
  local name=$1 media=$2 crop=$3 content=$4 resources=${5:-}
  local objects=(
    "<< /Type /Catalog /Pages 2 0 R >>"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    "<< /Type /Page /Parent 2 0 R /MediaBox [$media] /CropBox [$crop] /Contents 4 0 R $resources>>"
    "<< /Length ${#content} >>
stream
$content
endstream"
  )
  local offsets=() body="%PDF-1.4
" number=1
  for object in "${objects[@]}"; do
    offsets+=("$(printf '%010d' "${#body}")")
    body+="$number 0 obj
$object
endobj
"
    number=$((number + 1))
  done
  local xref=${#body}
  body+="xref
0 $number
0000000000 65535 f 
"
  for offset in "${offsets[@]}"; do body+="$offset 00000 n 
"; done
  body+="trailer
<< /Size $number /Root 1 0 R >>
startxref
$xref
%%EOF
"
  printf '%s' "$body" >"$name"
}
# A PDF whose crop box (160 × 100 at 40,30) is smaller than its page: its size is the crop box's
# and it shows what is inside; outside is green.
pdf document.pdf "0 0 400 300" "40 30 200 130" \
  "0.08 0.78 0.08 rg 0 0 400 300 re f 0.118 0.157 0.549 rg 40 30 160 100 re f
0.902 0.784 0.157 rg 40 80 80 50 re f"
cases+=("document.pdf pdf 160 100 $yellow")
# An AI file saved with PDF content, no crop box of its own.
pdf artwork.ai "0 0 160 100" "0 0 160 100" \
  "0.118 0.157 0.549 rg 0 0 160 100 re f 0.902 0.784 0.157 rg 0 50 80 50 re f"
cases+=("artwork.ai pdf 160 100 $yellow")
# Japanese text in a font that is named, not embedded, as Japanese print work often has it:
# Ryumin-Light through the CMap UniJIS-UCS2-H, which only Poppler's Adobe-Japan1 data maps to the
# glyphs of a font of the system. The text is one large "■" (U+25A0) in yellow over the quarter
# point; without that data no text is drawn and the point stays blue.
ryumin="/Resources << /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light
/Encoding /UniJIS-UCS2-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0
/BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>
/FontDescriptor << /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6
/FontBBox [-170 -331 1024 903] /ItalicAngle 0 /Ascent 723 /Descent -241 /CapHeight 709
/StemV 69 >> /DW 1000 >>] >> >> >> "
pdf japanese-text.pdf "0 0 160 100" "0 0 160 100" \
  "0.118 0.157 0.549 rg 0 0 160 100 re f BT 0.902 0.784 0.157 rg /F1 60 Tf 10 45 Td <25A0> Tj ET" \
  "$ryumin"
cases+=("japanese-text.pdf pdf 160 100 $yellow")

rm picture.png second-page.png
printf '%s\n' "${cases[@]}" >cases.txt
