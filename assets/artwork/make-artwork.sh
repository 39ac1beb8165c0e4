#!/bin/sh
# Draws every picture of VKT.exe's resources into OUT_DIR: the program's
# logo, the banners and the window buttons are composed here; the small
# pictures are Tango icons (public domain) laid on the button face.
#
#   make-artwork.sh OUT_DIR TANGO_DIR WEBSITE_FILE [CONVERT [RSVG_CONVERT]]
#
# Bitmaps are written as 24-bit Windows bitmaps (BMP3). Pictures that go
# into image lists and onto flat buttons keep a magenta (255,0,255) mask
# colour where the icon is transparent; their half-transparent edges are
# blended onto the button face (212,208,200) first, so no pink fringe shows.
#
# Every bitmap is drawn for a 96-DPI screen and again for displays at 125,
# 150 and 200 % (NAME_125.bmp and so on), each at its size times the scale.
set -eu

out=$1
tango=$2
website=$(head -n 1 "$3")
im=${4:-convert}
rsvg=${5:-rsvg-convert}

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

tango_file() { # tango_file FOLDER NAME EXT: the path of a Tango icon, if any
  for dir in actions apps categories devices places status mimetypes emblems; do
    if [ -f "$tango/$1/$dir/$2.$3" ]; then
      echo "$tango/$1/$dir/$2.$3"
      return
    fi
  done
  return 1
}

icon() { # icon SIZE NAME: the path of a Tango icon, checked
  tango_file "${1}x$1" "$2" png && return
  echo "make-artwork: Tango icon $2 ($1 px) not found under $tango" >&2
  exit 1
}

icon_at() { # icon_at SIZE NAME DEST.png: the Tango icon at SIZE pixels
  # Tango's pictures drawn for a size are sharper than any other at that
  # size; 20 px comes from the next larger one, and sizes above 32 px from
  # the scalable original.
  for from in "$1" 22 24 32; do
    [ "$from" -ge "$1" ] || continue
    if source=$(tango_file "${from}x$from" "$2" png); then
      if [ "$from" -eq "$1" ]; then
        cp "$source" "$3"
      else
        "$im" "$source" -filter Lanczos -resize "${1}x$1" "$3"
      fi
      return
    fi
  done
  if source=$(tango_file scalable "$2" svg); then
    "$rsvg" -w "$1" -h "$1" -o "$3" "$source"
    return
  fi
  echo "make-artwork: Tango icon $2 ($1 px or larger) not found under $tango" >&2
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
logo_at() { # logo_at SIZE DEST.png: the logo at SIZE pixels
  if [ "$1" -lt 32 ]; then from=small; else from=big; fi
  "$im" "$tmp/logo-$from.png" -filter Lanczos -resize "${1}x$1" "$2"
}
# Every size Windows asks for at 100 to 200 %, and the 256 px picture of
# large icon views, which the icon holds as a PNG (without a time in it).
set --
for size in 16 20 24 32 40 48 64; do
  logo_at $size "$tmp/logo$size.png"
  set -- "$@" "$tmp/logo$size.png"
done
"$im" "$@" "$tmp/logo-big.png" -define png:exclude-chunks=date,time "$out/vkt.ico"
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

# ----------------------------------------------------- at a given scale
# The composed pictures are laid out at the scale, not resized: places,
# point sizes and the logo are worked out for it, so text and edges come
# out as sharp as at 100 %.
scale=100
px() { # px LENGTH: 96-DPI pixels at the scale, rounded as the program does
  echo $((($1 * scale + 50) / 100))
}
pt() { # pt X Y: a point of the 96-DPI picture at the scale
  echo "$(px "$1"),$(px "$2")"
}
size() { # size VALUE: a point size or radius at the scale, unrounded
  awk "BEGIN { print $1 * $scale / 100 }"
}
bar() { # bar LEFT TOP RIGHT BOTTOM: the pixels of a 96-DPI rectangle
  echo "rectangle $(pt "$1" "$2") $(($(px $(($3 + 1))) - 1)),$(($(px $(($4 + 1))) - 1))"
}

strip() { # strip SIZE NAME ICON...: same-sized masked pictures side by side
  cell=$1
  name=$2
  shift 2
  files=""
  for icon_name in "$@"; do
    if [ "$icon_name" = firewall ]; then
      wall "$cell" "$tmp/icon.png"
    else
      icon_at "$cell" "$icon_name" "$tmp/icon.png"
    fi
    masked "$tmp/icon.png" "$tmp/$name-$icon_name.png"
    files="$files $tmp/$name-$icon_name.png"
  done
  # The names hold no spaces.
  # shellcheck disable=SC2086
  "$im" $files +append "$tmp/$name.png"
  bmp "$tmp/$name.png" "$out/$name$suffix.bmp"
}

group() { # group NAME ICON: decoration beside a group box, on the face
  if [ "$2" = firewall ]; then
    wall "$(px 32)" "$tmp/icon.png"
  else
    icon_at "$(px 32)" "$2" "$tmp/icon.png"
  fi
  on_face "$tmp/icon.png" "$tmp/group-$1.png"
  bmp "$tmp/group-$1.png" "$out/group_$1$suffix.bmp"
}

button() { # button X Y FILL GLYPH DEST: a window button cut from the band
  width=$(px 19)
  height=$(px 18)
  "$im" "$tmp/band.png" -crop "${width}x$height+$(px "$1")+$(px "$2")" +repage \
    -fill "$3" -stroke '#a9c1e4' -strokewidth "$(px 1)" \
    -draw "roundrectangle 0,0 $((width - 1)),$((height - 1)) $(size 3),$(size 3)" \
    -stroke '#ffffff' -strokewidth "$(px 2)" -draw "$4" \
    "$tmp/$5.png"
  bmp "$tmp/$5.png" "$out/$5$suffix.bmp"
}

draw() { # draw PERCENT: every bitmap at PERCENT % of its 96-DPI size
  scale=$1
  suffix=_$1
  [ "$1" -ne 100 ] || suffix=

  # Tool bar, 32 px: scan files, scan folder, begin scan, stop, online
  # update, option, our website, help.
  strip "$(px 32)" tools32 edit-find folder-saved-search go-next process-stop \
    system-software-update preferences-system internet-web-browser help-browser
  # Drive tree, 16 px: computer, hard disk, CD-ROM, floppy, RAM disk.
  strip "$(px 16)" drives16 computer drive-harddisk drive-cdrom media-floppy media-flash
  # Menus, 16 px: begin, stop, scan folder, scan file, firewall, update,
  # option, help, website.
  strip "$(px 16)" menu16 go-next process-stop folder-saved-search edit-find firewall \
    system-software-update preferences-system help-browser internet-web-browser
  # Refresh button of the process manager, 16 px, masked like the strips.
  strip "$(px 16)" refresh view-refresh

  # Options dialog groups.
  group filetype application-x-executable
  group scanover system-shutdown
  group found dialog-warning
  group autorun firewall
  group timescan appointment
  group autoupdate system-software-update
  group other audio-volume-high

  # The main window has no frame: this band is its title bar. The right
  # end stays plain; the minimise and close pictures are cut from the same
  # band at the places where they sit, so they blend into it.
  # Drawn as one column and widened, so every row is one colour: a
  # gradient drawn at full width is off by one here and there at some sizes.
  "$im" -size "1x$(px 39)" gradient:'#2f5a99-#0f2750' -scale "$(px 593)x$(px 39)!" \
    -fill '#6f94cc' -draw "$(bar 0 0 592 0)" \
    -fill '#081a38' -draw "$(bar 0 38 592 38)" \
    "$tmp/band.png"
  logo_at "$(px 24)" "$tmp/logo.png"
  "$im" "$tmp/band.png" \
    "$tmp/logo.png" -geometry "+$(px 9)+$(px 7)" -composite \
    -font "$bold" -pointsize "$(size 15)" \
    -fill '#00000090' -annotate "+$(px 43)+$(px 26)" "$title" \
    -fill '#ffffff' -annotate "+$(px 42)+$(px 25)" "$title" \
    "$tmp/caption.png"
  bmp "$tmp/caption.png" "$out/caption$suffix.bmp"
  button 547 5 '#3a6db4' "line $(pt 5 12) $(pt 13 12)" minimize
  button 567 4 '#b3261e' "line $(pt 6 5) $(pt 12 12) line $(pt 12 5) $(pt 6 12)" close

  # About box.
  "$im" -size "$(px 461)x$(px 189)" gradient:'#27528f-#0c1f42' \
    \( "$tmp/logo-big.png" -filter Lanczos -resize "$(px 200)x$(px 200)" \
       -channel A -evaluate multiply 0.10 +channel \) \
    -geometry "+$(px 300)+$(px 4)" -composite \
    \( "$tmp/logo-big.png" -filter Lanczos -resize "$(px 112)x$(px 112)" \) \
    -geometry "+$(px 22)+$(px 26)" -composite \
    -font "$bold" -pointsize "$(size 42)" -fill '#00000080' -annotate "+$(px 153)+$(px 79)" 'Vekturon' \
    -fill '#ffffff' -annotate "+$(px 151)+$(px 77)" 'Vekturon' \
    -font "$sans" -pointsize "$(size 18)" -fill '#d8e4f6' -annotate "+$(px 154)+$(px 106)" '2003 Build 1.2' \
    -pointsize "$(size 12)" -fill '#a9c1e4' -annotate "+$(px 154)+$(px 130)" 'Hacker program and trojan scanner' \
    -fill '#4a6fa8' -draw "$(bar 22 152 438 152)" \
    -pointsize "$(size 12)" -fill '#fce94f' -annotate "+$(px 22)+$(px 173)" "$website" \
    -pointsize "$(size 10)" -fill '#7f98c2' -gravity SouthEast -annotate "+$(px 22)+$(px 13)" 'Click to close' \
    "$tmp/about.png"
  bmp "$tmp/about.png" "$out/about_banner$suffix.bmp"

  # Update wizard's side.
  icon_at "$(px 32)" system-software-update "$tmp/update.png"
  "$im" -size "$(px 124)x$(px 245)" gradient:'#3d6fb0-#0e2a57' \
    \( "$tmp/logo-big.png" -filter Lanczos -resize "$(px 72)x$(px 72)" \) \
    -geometry "+$(px 26)+$(px 26)" -composite \
    -font "$bold" -pointsize "$(size 15)" -fill '#ffffff' -gravity North -annotate "+0+$(px 108)" 'Vekturon' \
    -font "$sans" -pointsize "$(size 11)" -fill '#d8e4f6' -annotate "+0+$(px 130)" 'Online Update' \
    -fill '#6f94cc' -draw "$(bar 20 156 103 156)" \
    \( "$tmp/update.png" \) -gravity North -geometry "+0+$(px 176)" -composite \
    "$tmp/wizard.png"
  bmp "$tmp/wizard.png" "$out/wizard_side$suffix.bmp"
}

for percent in 100 125 150 200; do
  draw $percent
done

rm -rf "$tmp"
