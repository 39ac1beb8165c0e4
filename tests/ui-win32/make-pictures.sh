#!/bin/sh
# The gallery's own pictures, drawn with ImageMagick into OUT (24-bit BMPs,
# magenta where a strip is transparent, and an icon).
set -e
out=$1
mkdir -p "$out"
cd "$out"
cell16() { convert -size 16x16 xc:magenta +antialias -fill "$1" -stroke black -draw "$2" -type truecolor "$3"; }
cell16 '#3060c0' 'rectangle 2,3 13,12' c0.bmp
cell16 '#909090' 'rectangle 1,5 14,10' c1.bmp
cell16 '#e0c020' 'circle 8,8 8,2' c2.bmp
cell16 '#20a040' 'rectangle 3,2 12,13' c3.bmp
cell16 '#c03030' 'roundrectangle 2,2 13,13 3,3' c4.bmp
convert c0.bmp c1.bmp c2.bmp c3.bmp c4.bmp +append -type truecolor BMP3:strip16.bmp
cell32() { convert -size 32x32 xc:magenta +antialias -fill "$1" -stroke black -draw "$2" -type truecolor "$3"; }
cell32 '#3060c0' 'rectangle 4,6 27,25' d0.bmp
cell32 '#e0c020' 'polygon 4,26 16,4 28,26' d1.bmp
cell32 '#20a040' 'circle 16,16 16,4' d2.bmp
cell32 '#c03030' 'rectangle 7,7 24,24' d3.bmp
convert d0.bmp d1.bmp d2.bmp d3.bmp +append -type truecolor BMP3:strip32.bmp
convert -size 64x32 gradient:'#2050a0-#a0c0f0' -type truecolor BMP3:picture.bmp
convert -size 32x32 xc:'#d4d0c8' -fill '#c08020' -stroke black -draw 'circle 16,16 16,5' -type truecolor BMP3:picture32.bmp
convert -size 16x16 xc:magenta +antialias -fill none -stroke '#108030' -strokewidth 2 -draw 'arc 2,2 13,13 30,330' -type truecolor BMP3:refresh.bmp
convert -size 32x32 xc:'#2050a0' -fill yellow -draw 'circle 16,16 16,5' icon32.png
convert -size 16x16 xc:'#2050a0' -fill yellow -draw 'circle 8,8 8,3' icon16.png
convert icon16.png icon32.png gallery.ico
rm -f c?.bmp d?.bmp icon*.png
