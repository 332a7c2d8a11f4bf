#!/usr/bin/env bash
# Draws the progress window's images and the program icon into qxa_setup_net/resources/.
#
#   scripts/make_window_images.sh [output-folder]
#
# Everything is drawn from geometry (no fonts, no input files), so the same ImageMagick
# version gives the same bytes; time stamps and other variable chunks are left out of
# the PNGs. The sizes are fixed by the window's layout: background 480x180, shadow
# 210x143 (nine-slice margins 5/5/3/7), bar track 7+1+8 x 16, bar fill 5+1+5 x 8,
# buttons three 27x22 frames side by side (normal, hover, pressed).
#
# Palette: the window brush RGB(0,114,188) is the body's middle tone; the caption strip
# is a deeper shade of it; the bar fill is a light cyan that reads on the dark track.
set -euo pipefail

IM=${IM:-convert-im6.q16}
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/qxa_setup_net/resources}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Deterministic PNG output: 32-bit RGBA, no time stamps, no gamma/profile chunks.
png() {
  "$IM" "$@" -strip +set date:create +set date:modify \
    -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,tIME,tEXt,zTXt,iTXt \
    -define png:format=png32 "PNG32:$OUT"
}

# ---------------------------------------------------------------- background 480x180
# Body: vertical gradient around the brush colour, a soft light from the top left,
# faint rings on the right; caption strip 0..25 a deeper blue with a hairline below it;
# a 1-pixel darker frame so the edge stays crisp over any desktop.
"$IM" -size 480x180 gradient:'#0a86d4-#005f9e' "$tmp/body.png"
"$IM" -size 480x180 radial-gradient:'rgba(255,255,255,0.22)-rgba(255,255,255,0)' \
  -distort SRT '0,0 1.6,1.0 0 40,30' "$tmp/glow.png"
"$IM" -size 480x180 xc:none -fill none -stroke 'rgba(255,255,255,0.07)' -strokewidth 14 \
  -draw 'circle 430,150 430,60' -strokewidth 8 -draw 'circle 430,150 430,20' \
  -strokewidth 3 -draw 'circle 430,150 430,-15' "$tmp/rings.png"
"$IM" -size 480x26 gradient:'#00548f-#004a80' "$tmp/caption.png"
OUT="$out/bg.png" png "$tmp/body.png" \
  "$tmp/glow.png" -compose over -composite \
  "$tmp/rings.png" -compose over -composite \
  "$tmp/caption.png" -geometry +0+0 -compose over -composite \
  -fill 'rgba(255,255,255,0.18)' -draw 'line 1,26 478,26' \
  -fill 'rgba(0,0,0,0.20)' -draw 'line 1,27 478,27' \
  -fill none -stroke '#003a66' -strokewidth 1 -draw 'rectangle 0,0 479,179' \
  -alpha set -channel A -evaluate set 100% +channel

# ---------------------------------------------------------------- shadow 210x143
# A dark rounded block inset by the nine-slice margins (left 5, top 5, right 3,
# bottom 7), blurred so that the margins carry a soft alpha ramp to zero.
OUT="$out/shadow.png" png -size 210x143 xc:none \
  -fill 'rgba(0,0,0,0.60)' -draw 'roundrectangle 4,3 207,137 5,5' \
  -channel A -blur 0x2.2 +channel \
  -fill 'rgba(0,0,0,0.60)' -draw 'rectangle 8,8 200,132'

# ---------------------------------------------------------------- bar track 16 high
# A recessed pill: dark translucent navy, a darker top edge and a light bottom edge.
"$IM" -size 40x16 xc:none \
  -fill 'rgba(0,28,60,0.55)' -draw 'roundrectangle 0,0 39,15 7.5,7.5' \
  -fill none -stroke 'rgba(0,0,0,0.30)' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 38.5,14.5 7,7' \
  "$tmp/track.png"
"$IM" -size 40x16 xc:none -fill none -stroke 'rgba(255,255,255,0.28)' -strokewidth 1 \
  -draw 'roundrectangle 0.5,0.5 38.5,14.5 7,7' -crop 40x4+0+12 +repage \
  -background none -gravity south -extent 40x16 "$tmp/track_lo.png"
"$IM" "$tmp/track.png" "$tmp/track_lo.png" -compose over -composite "$tmp/track_full.png"
OUT="$out/jdt_bg_l.png" png "$tmp/track_full.png" -crop 7x16+0+0 +repage
OUT="$out/jdt_bg_m.png" png "$tmp/track_full.png" -crop 1x16+20+0 +repage
OUT="$out/jdt_bg_r.png" png "$tmp/track_full.png" -crop 8x16+32+0 +repage

# ---------------------------------------------------------------- bar fill 8 high
# A bright pill: light cyan to the brand blue's light tint, with a glossy top line.
"$IM" -size 30x8 gradient:'#9cecff-#2fb4f5' "$tmp/fill_grad.png"
"$IM" -size 30x8 xc:none -fill white -draw 'roundrectangle 0,0 29,7 3.6,3.6' "$tmp/fill_mask.png"
"$IM" "$tmp/fill_grad.png" "$tmp/fill_mask.png" -alpha off -compose copy_opacity -composite \
  -fill 'rgba(255,255,255,0.55)' -draw 'line 3,1 26,1' "$tmp/fill_full.png"
"$IM" "$tmp/fill_full.png" "$tmp/fill_mask.png" -compose dst_in -composite "$tmp/fill_full2.png"
OUT="$out/jdt_l.png" png "$tmp/fill_full2.png" -crop 5x8+0+0 +repage
OUT="$out/jdt_m.png" png "$tmp/fill_full2.png" -crop 1x8+15+0 +repage
OUT="$out/jdt_r.png" png "$tmp/fill_full2.png" -crop 5x8+25+0 +repage

# ---------------------------------------------------------------- buttons 3 x 27x22
# frame <glyph-draw> <plate-colour> <file>: one 27x22 frame, glyph in white with a
# faint dark halo so it stays legible on the hover plate.
frame() {
  local glyph=$1 plate=$2 file=$3
  "$IM" -size 27x22 xc:none \
    -fill "$plate" -draw 'roundrectangle 1,1 25,20 3,3' \
    -fill none -stroke 'rgba(0,0,0,0.35)' -strokewidth 3.2 -draw "$glyph" \
    -stroke white -strokewidth 1.6 -draw "$glyph" \
    "$file"
}
close_glyph='line 9.5,6.5 17.5,14.5 line 17.5,6.5 9.5,14.5'
min_glyph='line 9,13.5 18,13.5'
frame "$close_glyph" 'rgba(0,0,0,0)' "$tmp/c0.png"
frame "$close_glyph" 'rgba(232,17,35,0.92)' "$tmp/c1.png"
frame "$close_glyph" 'rgba(160,10,24,0.95)' "$tmp/c2.png"
frame "$min_glyph" 'rgba(0,0,0,0)' "$tmp/m0.png"
frame "$min_glyph" 'rgba(255,255,255,0.22)' "$tmp/m1.png"
frame "$min_glyph" 'rgba(0,0,0,0.28)' "$tmp/m2.png"
OUT="$out/btn_close.png" png "$tmp/c0.png" "$tmp/c1.png" "$tmp/c2.png" -background none +append
OUT="$out/btn_min.png" png "$tmp/m0.png" "$tmp/m1.png" "$tmp/m2.png" -background none +append

# ---------------------------------------------------------------- program icon
# A rounded square in the brand blue with a white arrow landing on a tray.
icon() {
  local s=$1 file=$2
  "$IM" -size 256x256 xc:none \
    -fill '#0072bc' -draw "roundrectangle 8,8 247,247 46,46" \
    -fill 'rgba(255,255,255,0.10)' -draw 'roundrectangle 8,8 247,120 46,46' \
    -fill white -draw 'polygon 104,48 152,48 152,122 186,122 128,182 70,122 104,122' \
    -draw 'roundrectangle 48,150 66,214 4,4' -draw 'roundrectangle 190,150 208,214 4,4' \
    -draw 'roundrectangle 48,196 208,214 4,4' \
    -filter Lanczos -resize "${s}x${s}" "$file"
}
for s in 16 24 32 48 64 256; do icon "$s" "$tmp/icon_$s.png"; done
"$IM" "$tmp"/icon_16.png "$tmp"/icon_24.png "$tmp"/icon_32.png "$tmp"/icon_48.png \
  "$tmp"/icon_64.png "$tmp"/icon_256.png -strip "$out/qxa_setup_net.ico"

echo "images written to $out"
