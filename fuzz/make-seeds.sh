#!/usr/bin/env bash
# fuzz/make-seeds.sh [BUILD_DIR]: writes the seed corpora of the fuzz targets into fuzz/seeds/.
# Pictures, sound and clips come from ImageMagick, ffmpeg and sox, one small file per variant the
# readers know (and a few they refuse); the registry store and INI files are written by the
# platform's own calls through the seed writer of BUILD_DIR (default: build); the settings lines
# are written here. Each file is a few KB at most, so that a short run starts deep.
set -euo pipefail
cd "$(dirname "$0")"
build=$(realpath "${1:-../build}")
seeds=$PWD/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Outputs that do not depend on the tools' versions or the time they run.
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)
ff() { ffmpeg -v error -nostdin -y "$@"; }
sx() { sox -R -D "$@"; }  # the same samples every time: no dither, fixed random numbers

# Overwrites the bytes at OFFSET of FILE with the given octal escapes (a variant no peer writes).
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

rm -rf "$seeds"
mkdir -p "$seeds"/{pcx,targa,sgi,alias,aiff,avi,riff,settings,registry,ini}

# A small picture with a gradient, a solid block and a few hundred colours.
picture=$work/picture.png
convert -size 24x16 gradient:red-blue -fill yellow -draw "rectangle 4,4 10,12" \
  -fill green -draw "line 0,15 23,0" "$picture"

# PCX: 1 bit (and 2 to 4 such planes, which no peer writes: the plane count raised), 8 bits
# with the trailing palette, 24 bits in three planes.
out=$seeds/pcx
ff -i "$picture" -pix_fmt monob "$out/mono-1bit.pcx"
for planes in 2 3 4; do
  cp "$out/mono-1bit.pcx" "$out/planar-1bit-${planes}planes.pcx"
  patch "$out/planar-1bit-${planes}planes.pcx" 65 "\\00$planes"
done
ff -i "$picture" -pix_fmt pal8 "$out/palette-8bit.pcx"
convert "$picture" -type Palette "$out/palette-8bit-im.pcx"
ff -i "$picture" -pix_fmt rgb24 "$out/truecolour-24bit.pcx"
convert "$picture" -type TrueColor "$out/truecolour-24bit-im.pcx"

# Targa: types 1, 2, 3 uncompressed and 9, 10, 11 run-length coded, at 8, 16, 24 and 32 bits,
# top row first (ffmpeg) and bottom row first (ImageMagick).
out=$seeds/targa
for rle in 0 1; do
  ff -i "$picture" -pix_fmt pal8 -rle $rle "$out/type$((1 + 8 * rle))-palette-8bit.tga"
  ff -i "$picture" -pix_fmt rgb555le -rle $rle "$out/type$((2 + 8 * rle))-16bit.tga"
  ff -i "$picture" -pix_fmt bgr24 -rle $rle "$out/type$((2 + 8 * rle))-24bit.tga"
  ff -i "$picture" -pix_fmt bgra -rle $rle "$out/type$((2 + 8 * rle))-32bit.tga"
  ff -i "$picture" -pix_fmt gray -rle $rle "$out/type$((3 + 8 * rle))-grey-8bit.tga"
done
convert "$picture" -type Palette -compress none "$out/type1-bottom-up-im.tga"
convert "$picture" -type TrueColor -compress RLE "$out/type10-bottom-up-im.tga"
convert "$picture" -type Grayscale -compress RLE "$out/type11-bottom-up-im.tga"

# SGI: verbatim and run-length, one to four channels (two: four channels cut to two, which no
# peer writes), one and two bytes per value.
out=$seeds/sgi
for rle in 0 1; do
  kind=$([ $rle = 1 ] && echo rle || echo verbatim)
  ff -i "$picture" -pix_fmt gray -rle $rle -c:v sgi -f image2 "$out/$kind-1channel-1byte.sgi"
  ff -i "$picture" -pix_fmt gray16be -rle $rle -c:v sgi -f image2 "$out/$kind-1channel-2bytes.sgi"
  ff -i "$picture" -pix_fmt rgb24 -rle $rle -c:v sgi -f image2 "$out/$kind-3channels-1byte.sgi"
  ff -i "$picture" -pix_fmt rgb48be -rle $rle -c:v sgi -f image2 "$out/$kind-3channels-2bytes.sgi"
  ff -i "$picture" -pix_fmt rgba -rle $rle -c:v sgi -f image2 "$out/$kind-4channels-1byte.sgi"
done
ff -i "$picture" -pix_fmt rgba64be -rle 0 -c:v sgi -f image2 "$out/verbatim-4channels-2bytes.sgi"
cp "$out/verbatim-4channels-1byte.sgi" "$out/verbatim-2channels-1byte.sgi"
patch "$out/verbatim-2channels-1byte.sgi" 10 '\000\002'
convert "$picture" -depth 16 -compress RLE "$out/rle-3channels-2bytes-im.sgi"

# Alias: 24 bits, and the 8-bit grey form the reader refuses.
out=$seeds/alias
ff -i "$picture" -pix_fmt bgr24 -c:v alias_pix -f image2 "$out/colour-24bit.alias"
ff -i "$picture" -pix_fmt gray -c:v alias_pix -f image2 "$out/grey-8bit.alias"

# AIFF: 8 and 16 bits, mono and stereo, one with a comment chunk; an AIFF-C file.
out=$seeds/aiff
sx -n -r 8000 -b 8 -c 1 "$out/mono-8bit.aiff" synth 0.04 sine 440
sx -n -r 8000 -b 8 -c 2 "$out/stereo-8bit.aiff" synth 0.03 sine 440 sine 660
sx -n -r 11025 -b 16 -c 1 "$out/mono-16bit.aiff" synth 0.03 sine 300
sx -n -r 8000 -b 16 -c 2 "$out/stereo-16bit.aiff" synth 0.04 sine 440 sine 660
sx -n -r 8000 -b 16 -c 1 --comment "kpl seed" "$out/comment-16bit.aiff" synth 0.02 sine 500
sx -n -r 8000 -b 16 -c 1 "$out/aifc-16bit.aifc" synth 0.02 sine 500

# AVI: one clip per codec the frame decoder knows and ffmpeg writes into AVI, three 16x16
# frames each; sound as 8-bit mono, 16-bit stereo and a compressed stream, and two sound streams.
out=$seeds/avi
video=(-f lavfi -i testsrc2=size=16x16:rate=25:duration=0.12)
mono=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.05)
stereo=(-f lavfi -i sine=frequency=660:sample_rate=11025:duration=0.05)
clip() {
  local name=$1
  shift
  ff "${video[@]}" "$@" "${exact[@]}" "$out/$name.avi"
}
clip raw-24bit -c:v rawvideo -pix_fmt bgr24
clip raw-32bit -c:v rawvideo -pix_fmt bgra
clip raw-16bit -c:v rawvideo -pix_fmt rgb555le
clip raw-8bit-palette -c:v rawvideo -pix_fmt pal8
clip raw-yuy2 -c:v rawvideo -pix_fmt yuyv422
clip raw-uyvy -c:v rawvideo -pix_fmt uyvy422
clip raw-i420 -c:v rawvideo -pix_fmt yuv420p
clip raw-y800 -c:v rawvideo -pix_fmt gray
clip msvideo1 -c:v msvideo1
clip cinepak -c:v cinepak
clip mjpeg -c:v mjpeg -q:v 8
clip ljpeg -c:v ljpeg -strict -1 -threads 1 -pix_fmt bgr24
clip mpeg4 -c:v mpeg4 -q:v 10
clip xvid -c:v libxvid -q:v 10
clip msmpeg4v2 -c:v msmpeg4v2 -q:v 10
clip msmpeg4v3 -c:v msmpeg4 -q:v 10
clip wmv1 -c:v wmv1 -q:v 10
clip wmv2 -c:v wmv2 -q:v 10
clip mpeg1 -c:v mpeg1video -q:v 10
clip mpeg2 -c:v mpeg2video -q:v 10
clip h264 -c:v libx264 -preset ultrafast -crf 40
clip hevc -c:v libx265 -preset ultrafast -crf 45 -x265-params log-level=none
clip vp8 -c:v libvpx -crf 50 -b:v 20k
clip huffyuv -c:v huffyuv
clip ffvhuff -c:v ffvhuff
clip ffv1 -c:v ffv1
clip png -c:v png
clip zmbv -c:v zmbv
clip utvideo-rgb -c:v utvideo -pix_fmt gbrp
clip utvideo-yuv -c:v utvideo -pix_fmt yuv420p
clip magicyuv -c:v magicyuv
clip snow -c:v snow -q:v 10
clip asv1 -c:v asv1
clip asv2 -c:v asv2
clip cljr -c:v cljr
clip zlib -c:v zlib
ff -f lavfi -i testsrc2=size=128x96:rate=25:duration=0.08 -c:v h263 -q:v 25 "${exact[@]}" \
  "$out/h263.avi"
clip raw-24bit-u8-mono "${mono[@]}" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8
clip mjpeg-s16-stereo "${stereo[@]}" -c:v mjpeg -q:v 8 -c:a pcm_s16le
clip cinepak-adpcm "${mono[@]}" -c:v cinepak -c:a adpcm_ms
clip msvideo1-two-sounds "${mono[@]}" "${stereo[@]}" -map 0 -map 1 -map 2 -c:v msvideo1 \
  -c:a:0 pcm_u8 -c:a:1 pcm_s16le

# RIFF: a WAVE file, and clips whose chunks nest in every way the walk meets.
out=$seeds/riff
sx -n -r 8000 -b 16 -c 1 "$out/wave-16bit.wav" synth 0.02 sine 440
sx -n -r 8000 -b 8 -c 2 "$out/wave-8bit.wav" synth 0.02 sine 440
cp "$seeds/avi/raw-24bit-u8-mono.avi" "$seeds/avi/msvideo1-two-sounds.avi" "$out/"

# The settings lines of every effect type: "MODULE TYPE FLAGS LENGTH", then the lines as the
# types write them.
out=$seeds/settings
line() { printf '%b\n' "$2" >"$out/$1.txt"; }
line fade-in 'pannikel 0 0x1401 8\nTYPE=FADE IN'
line fade-out-sound 'pannikel 0 0x2402 8\nTYPE=FADE OUT'
line cross-fade 'pannikel 0 0x0801 8\nTYPE=CROSS FADE'
line wipe 'pannikel 1 0x0801 10\nDEGREE=315'
line mix 'pannikel 2 0x0802 10\n'
line blue-screen 'pannikel 3 0x0801 4\nCOLOR=8388608\nTOLERANCE=20\nEND'
line log-fade-in 'transvella 0 0x1401 6'
line log-cross-fade-sound 'transvella 2 0x0802 6'
line push 'transvella 4 0x0801 8\nDEGREE=90'
line slide 'transvella 5 0x0801 8\nDEGREE=45\nREVERSE=1'
line snake-wipe 'transvella 6 0x0801 8\nDEGREE=270\nWIDTH=8\nHEIGHT=6'
line curtain-slide 'transvella 7 0x0801 8\nDEGREE=90\nREVERSE=0'
line chessboard 'transvella 8 0x0801 8\nDEGREE=0\nWIDTH=10\nHEIGHT=10'

# Registry store and INI files, as the platform's calls write them.
"$build/fuzz/seed_writer" "$seeds/registry" "$seeds/ini"

echo "seeds written to $seeds: $(find "$seeds" -type f | wc -l) files, $(du -sh "$seeds" | cut -f1)"
