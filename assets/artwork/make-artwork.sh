#!/bin/sh
# Draws every picture of VKT.exe's resources into OUT_DIR: the program's
# logo, the banners and the window buttons are composed here; the small
# pictures are Tango icons (public domain) laid on the button face.
#
#   make-artwork.sh OUT_DIR TANGO_DIR WEBSITE_FILE [CONVERT]
#
# Bitmaps are written as 24-bit Windows bitmaps (BMP3). Pictures that go
# into image lists and onto flat buttons keep a magenta (255,0,255) mask
# colour where the icon is transparent; their half-transparent edges are
# blended onto the button face (212,208,200) first, so no pink fringe shows.
set -eu

out=$1
tango=$2
website=$(head -n 1 "$3")
im=${4:-convert}

face='#d4d0c8'
font_dir=/usr/share/fonts/truetype/dejavu
sans=$font_dir/DejaVuSans.ttf
bold=$font_dir/DejaVuSans-Bold.ttf
title='Vekturon 2003 Build 1.2'

mkdir -p "$out"
tmp=$out/work
rm -rf "$tmp"
mkdir -p "$tmp"

bmp() { # bmp SOURCE DEST: a flat 24-bit Windows bitmap
  "$im" "$1" -alpha off -type TrueColor "BMP3:$2"
}

icon() { # icon SIZE NAME: the path of a Tango icon, checked
  for dir in actions apps categories devices places status mimetypes emblems; do
    if [ -f "$tango/${1}x$1/$dir/$2.png" ]; then
      echo "$tango/${1}x$1/$dir/$2.png"
      return
    fi
  done
  echo "make-artwork: Tango icon $2 ($1 px) not found under $tango" >&2
  exit 1
}

masked() { # masked PNG DEST.png: opaque on the face, magenta where clear
  size=$("$im" "$1" -format '%wx%h' info:)
  "$im" -size "$size" xc:'#ff00ff' \
    \( "$1" -background "$face" -alpha remove -alpha off \) \
    \( "$1" -alpha extract -threshold 30% \) \
    -composite -alpha off "$2"
}

on_face() { # on_face PNG DEST.png: opaque on the button face
  "$im" "$1" -background "$face" -alpha remove -alpha off "$2"
}

# ---------------------------------------------------------------- logo
# A blue shield with a magnifying glass, drawn at 256 px and scaled down.
# Small sizes get thicker strokes so the glass stays readable at 16 px.
shield='M128,14 C168,38 204,44 234,44 L234,118 C234,180 192,222 128,246 C64,222 22,180 22,118 L22,44 C52,44 88,38 128,14 Z'
logo() { # logo RING_WIDTH HANDLE_WIDTH DEST.png
  "$im" -size 256x256 gradient:'#5b8fd0-#163a70' \
    \( -size 256x256 xc:black -fill white -draw "path '$shield'" \) \
    -alpha off -compose CopyOpacity -composite -compose Over \
    -fill none -stroke '#0b2244' -strokewidth 8 -draw "path '$shield'" \
    -stroke '#ffffff80' -strokewidth 4 \
    -draw "path 'M128,30 C164,51 196,58 220,58 L220,118 C220,172 184,206 128,229'" \
    -stroke '#edd400' -strokewidth "$2" -draw "line 150,150 190,196" \
    -stroke '#c4a000' -strokewidth "$(($2 / 3))" -draw "line 156,160 184,192" \
    -fill '#c8dcf4d0' -stroke '#ffffff' -strokewidth "$1" -draw "circle 116,114 116,$((114 + 56))" \
    -fill none -stroke '#ffffffb0' -strokewidth 7 -draw "arc 82,80 150,148 200,260" \
    "$3"
}
logo 20 30 "$tmp/logo-big.png"
logo 34 48 "$tmp/logo-small.png"
"$im" "$tmp/logo-big.png" -filter Lanczos -resize 48x48 "$tmp/logo48.png"
"$im" "$tmp/logo-big.png" -filter Lanczos -resize 32x32 "$tmp/logo32.png"
"$im" "$tmp/logo-small.png" -filter Lanczos -resize 24x24 "$tmp/logo24.png"
"$im" "$tmp/logo-small.png" -filter Lanczos -resize 20x20 "$tmp/logo20.png"
"$im" "$tmp/logo-small.png" -filter Lanczos -resize 16x16 "$tmp/logo16.png"
"$im" "$tmp/logo-big.png" -filter Lanczos -resize 40x40 "$tmp/logo40.png"
"$im" "$tmp/logo-big.png" -filter Lanczos -resize 64x64 "$tmp/logo64.png"
# Every size Windows asks for at 100 to 200 %, and the 256 px picture of
# large icon views, which the icon holds as a PNG (without a time in it).
"$im" "$tmp/logo16.png" "$tmp/logo20.png" "$tmp/logo24.png" "$tmp/logo32.png" "$tmp/logo40.png" \
  "$tmp/logo48.png" "$tmp/logo64.png" "$tmp/logo-big.png" \
  -define png:exclude-chunks=date,time "$out/vkt.ico"
# A PNG carries the time it was written unless told not to; the help that
# shows this one must be the same bytes on every build.
"$im" "$tmp/logo-big.png" -filter Lanczos -resize 48x48 \
  -define png:exclude-chunks=date,time "$out/logo48.png"

# The update icon is Tango's software update; 48 px is drawn from 32 px.
update32=$(icon 32 system-software-update)
"$im" "$update32" -filter Catrom -resize 48x48 "$tmp/update48.png"
"$im" "$(icon 16 system-software-update)" "$update32" "$tmp/update48.png" "$out/update.ico"

# ----------------------------------------------------- firewall picture
# Tango has no firewall, so the wall is laid here, brick by brick.
flame='M64,4 C78,30 112,46 108,84 C106,108 88,124 64,124 C40,124 22,108 20,84 C18,60 38,50 42,26 C52,40 50,52 56,60 C60,40 58,22 64,4 Z'
wall() { # wall SIZE DEST.png: a flame rising behind a brick wall
  s=$1
  rows=3
  h=$((s * 5 / 8 / rows))
  top=$((s - rows * h))
  draw=""
  r=0
  while [ $r -lt $rows ]; do
    y0=$((top + r * h))
    y1=$((y0 + h - 1))
    if [ $((r % 2)) -eq 0 ]; then x=0; else x=$((-s / 4)); fi
    while [ $x -lt "$s" ]; do
      draw="$draw rectangle $x,$y0 $((x + s / 2 - 1)),$y1"
      x=$((x + s / 2))
    done
    r=$((r + 1))
  done
  "$im" -size 128x128 xc:none \
    -fill '#f57900' -stroke '#ce5c00' -strokewidth 6 -draw "path '$flame'" \
    -fill '#fce94f' -stroke none -draw "ellipse 64,52 13,24 0,360" \
    -filter Lanczos -resize "${s}x$s" \
    \( -size "${s}x$s" xc:none -fill '#cc4b1c' -stroke '#6b2209' -strokewidth 1 -draw "$draw" \) \
    -composite "$2"
}
wall 32 "$tmp/firewall32.png"
wall 16 "$tmp/firewall16.png"

# ------------------------------------------------------------- strips
# Tool bar, 32 px: scan files, scan folder, begin scan, stop, online update,
# option, our website, help.
set --
for name in edit-find folder-saved-search go-next process-stop system-software-update \
  preferences-system internet-web-browser help-browser; do
  masked "$(icon 32 $name)" "$tmp/t32-$name.png"
  set -- "$@" "$tmp/t32-$name.png"
done
"$im" "$@" +append "$tmp/tools32.png"
bmp "$tmp/tools32.png" "$out/tools32.bmp"

# Drive tree, 16 px: computer, hard disk, CD-ROM, floppy, RAM disk.
set --
for name in computer drive-harddisk drive-cdrom media-floppy media-flash; do
  masked "$(icon 16 $name)" "$tmp/d16-$name.png"
  set -- "$@" "$tmp/d16-$name.png"
done
"$im" "$@" +append "$tmp/drives16.png"
bmp "$tmp/drives16.png" "$out/drives16.bmp"

# Menus, 16 px: begin, stop, scan folder, scan file, firewall, update,
# option, help, website.
set --
for name in go-next process-stop folder-saved-search edit-find firewall system-software-update \
  preferences-system help-browser internet-web-browser; do
  if [ $name = firewall ]; then
    masked "$tmp/firewall16.png" "$tmp/m16-$name.png"
  else
    masked "$(icon 16 $name)" "$tmp/m16-$name.png"
  fi
  set -- "$@" "$tmp/m16-$name.png"
done
"$im" "$@" +append "$tmp/menu16.png"
bmp "$tmp/menu16.png" "$out/menu16.bmp"

# Refresh button of the process manager, 16 px, masked like the strips.
masked "$(icon 16 view-refresh)" "$tmp/refresh.png"
bmp "$tmp/refresh.png" "$out/refresh.bmp"

# The 16 px pictures again for displays at 125, 150 and 200 %, drawn from
# Tango's own larger sizes (20 px from the next larger one) rather than
# blown up at run time. The 32 px pictures have no larger source to draw
# from; the program scales those itself.
icon_at() { # icon_at SIZE NAME DEST.png: the Tango icon at SIZE pixels
  for from in "$1" 22 24 32; do
    [ "$from" -ge "$1" ] || continue
    for dir in actions apps categories devices places status mimetypes emblems; do
      source=$tango/${from}x$from/$dir/$2.png
      if [ -f "$source" ]; then
        "$im" "$source" -filter Lanczos -resize "${1}x$1" "$3"
        return
      fi
    done
  done
  echo "make-artwork: Tango icon $2 ($1 px or larger) not found under $tango" >&2
  exit 1
}
for scale in 125:20 150:24 200:32; do
  percent=${scale%:*}
  px=${scale#*:}
  set --
  for name in computer drive-harddisk drive-cdrom media-floppy media-flash; do
    icon_at "$px" $name "$tmp/d-$name.png"
    masked "$tmp/d-$name.png" "$tmp/d$px-$name.png"
    set -- "$@" "$tmp/d$px-$name.png"
  done
  "$im" "$@" +append "$tmp/drives.png"
  bmp "$tmp/drives.png" "$out/drives16_$percent.bmp"
  wall "$px" "$tmp/firewall.png"
  set --
  for name in go-next process-stop folder-saved-search edit-find firewall system-software-update \
    preferences-system help-browser internet-web-browser; do
    if [ $name = firewall ]; then
      masked "$tmp/firewall.png" "$tmp/m$px-$name.png"
    else
      icon_at "$px" $name "$tmp/m-$name.png"
      masked "$tmp/m-$name.png" "$tmp/m$px-$name.png"
    fi
    set -- "$@" "$tmp/m$px-$name.png"
  done
  "$im" "$@" +append "$tmp/menu.png"
  bmp "$tmp/menu.png" "$out/menu16_$percent.bmp"
  icon_at "$px" view-refresh "$tmp/r.png"
  masked "$tmp/r.png" "$tmp/refresh.png"
  bmp "$tmp/refresh.png" "$out/refresh_$percent.bmp"
done

# ------------------------------------------------ options dialog groups
# Decoration beside each group box: opaque, on the button face.
group() { # group NAME SOURCE.png
  on_face "$2" "$tmp/group-$1.png"
  bmp "$tmp/group-$1.png" "$out/group_$1.bmp"
}
group filetype "$(icon 32 application-x-executable)"
group scanover "$(icon 32 system-shutdown)"
group found "$(icon 32 dialog-warning)"
group autorun "$tmp/firewall32.png"
group timescan "$(icon 32 appointment)"
group autoupdate "$update32"
group other "$(icon 32 audio-volume-high)"

# ------------------------------------------------------- caption band
# The main window has no frame: this band is its title bar. The right end
# stays plain; the minimise and close pictures are cut from the same band
# at the places where they sit, so they blend into it.
"$im" -size 593x39 gradient:'#2f5a99-#0f2750' \
  -fill '#6f94cc' -draw 'line 0,0 592,0' \
  -fill '#081a38' -draw 'line 0,38 592,38' \
  "$tmp/band.png"
"$im" "$tmp/band.png" \
  "$tmp/logo24.png" -geometry +9+7 -composite \
  -font "$bold" -pointsize 15 \
  -fill '#00000090' -annotate +43+26 "$title" \
  -fill '#ffffff' -annotate +42+25 "$title" \
  "$tmp/caption.png"
bmp "$tmp/caption.png" "$out/caption.bmp"

button() { # button X Y FILL GLYPH DEST
  "$im" "$tmp/band.png" -crop "19x18+$1+$2" +repage \
    -fill "$3" -stroke '#a9c1e4' -strokewidth 1 -draw 'roundrectangle 0,0 18,17 3,3' \
    -stroke '#ffffff' -strokewidth 2 -draw "$4" \
    "$5"
}
button 547 5 '#3a6db4' 'line 5,12 13,12' "$tmp/minimize.png"
button 567 4 '#b3261e' 'line 6,5 12,12 line 12,5 6,12' "$tmp/close.png"
bmp "$tmp/minimize.png" "$out/minimize.bmp"
bmp "$tmp/close.png" "$out/close.bmp"

# ---------------------------------------------------------- about box
"$im" -size 461x189 gradient:'#27528f-#0c1f42' \
  \( "$tmp/logo-big.png" -filter Lanczos -resize 200x200 -channel A -evaluate multiply 0.10 +channel \) \
  -geometry +300+4 -composite \
  \( "$tmp/logo-big.png" -filter Lanczos -resize 112x112 \) -geometry +22+26 -composite \
  -font "$bold" -pointsize 42 -fill '#00000080' -annotate +153+79 'Vekturon' \
  -fill '#ffffff' -annotate +151+77 'Vekturon' \
  -font "$sans" -pointsize 18 -fill '#d8e4f6' -annotate +154+106 '2003 Build 1.2' \
  -pointsize 12 -fill '#a9c1e4' -annotate +154+130 'Hacker program and trojan scanner' \
  -fill '#4a6fa8' -draw 'line 22,152 438,152' \
  -pointsize 12 -fill '#fce94f' -annotate +22+173 "$website" \
  -pointsize 10 -fill '#7f98c2' -gravity SouthEast -annotate +22+13 'Click to close' \
  "$tmp/about.png"
bmp "$tmp/about.png" "$out/about_banner.bmp"

# ------------------------------------------------- update wizard side
"$im" -size 124x245 gradient:'#3d6fb0-#0e2a57' \
  \( "$tmp/logo-big.png" -filter Lanczos -resize 72x72 \) -geometry +26+26 -composite \
  -font "$bold" -pointsize 15 -fill '#ffffff' -gravity North -annotate +0+108 'Vekturon' \
  -font "$sans" -pointsize 11 -fill '#d8e4f6' -annotate +0+130 'Online Update' \
  -fill '#6f94cc' -draw 'line 20,156 103,156' \
  \( "$update32" \) -gravity North -geometry +0+176 -composite \
  "$tmp/wizard.png"
bmp "$tmp/wizard.png" "$out/wizard_side.bmp"

rm -rf "$tmp"
