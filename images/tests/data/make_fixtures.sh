#!/usr/bin/env bash
# Makes the decoder fixtures with ImageMagick (convert) and libtiff's tiffset.
# Run in this folder; the files are committed, so this is needed only to remake them.
set -euo pipefail
base=(-seed 7 -size 24x16 plasma:)
convert "${base[@]}" -depth 8 PNG24:rgb8.png
convert -size 24x16 gradient:'#102030-#f0e0d0' -depth 16 PNG48:rgb16.png
convert "${base[@]}" -colorspace gray \( -size 24x16 gradient:white-black \) -alpha off -compose copy_opacity \
  -composite -define png:color-type=4 -depth 8 grey_alpha.png
convert "${base[@]}" -colors 12 PNG8:palette.png
convert "${base[@]}" -quality 92 rgb.jpg
convert "${base[@]}" -colorspace cmyk -quality 92 cmyk.jpg
convert "${base[@]}" -colors 8 -fill '#ff00ff' -draw 'rectangle 2,2 9,7' -transparent '#ff00ff' transparent.gif
convert "${base[@]}" -define webp:lossless=true lossless.webp
convert "${base[@]}" -depth 8 -compress lzw rgb8.tif
convert -size 24x16 gradient:'#102030-#f0e0d0' -depth 16 -compress none rgb16.tif
convert "${base[@]}" -monochrome BMP3:bits1.bmp
convert "${base[@]}" -colors 16 -type palette BMP3:bits4.bmp
convert "${base[@]}" -colors 200 -type palette BMP3:bits8.bmp
convert "${base[@]}" -type truecolor BMP3:bits24.bmp
convert "${base[@]}" \( -size 24x16 gradient:white-black \) -alpha off -compose copy_opacity -composite \
  -type truecolormatte BMP:bits32.bmp
# PSD composites (ImageMagick writes no layers for a single image).
convert "${base[@]}" -depth 8 -compress rle rgb.psd
convert "${base[@]}" -colorspace cmyk -depth 8 -compress rle cmyk.psd
convert "${base[@]}" -colorspace gray -depth 8 -compress none grey.psd
convert -size 24x16 gradient:'#102030-#f0e0d0' -depth 16 -compress rle rgb16.psd
# TIFF: 8- and 16-bit CMYK, CMYK with alpha, palette; InkSet 2 (not CMYK).
convert "${base[@]}" -colorspace cmyk -depth 8 cmyk8.tif
convert -size 24x16 gradient:'#102030-#f0e0d0' -colorspace cmyk -depth 16 cmyk16.tif
cp cmyk8.tif inkset2.tif && tiffset -s 332 2 inkset2.tif
convert "${base[@]}" -colors 16 -type palette -depth 4 palette4.tif
convert "${base[@]}" -colors 200 -type palette -depth 8 palette8.tif
