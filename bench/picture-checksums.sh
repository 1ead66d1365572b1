#!/usr/bin/env bash
# Composes a table of settings (every layer, every output format, odd sizes,
# every kind of source) with tests/compose-dump and prints one line per case:
# the case's name, the checksum of the written picture and the checksum of
# the workspace preview. A PNG (the preview is one) is checksummed by its
# header chunk and its decoded pixels, as its compressed bytes may differ
# between builds that write the same picture; a TGA by its pixels, as it
# carries the time it was written; every other file byte for byte. Run it
# with two builds and compare the outputs to see that a change leaves every
# picture as it was. (The preview shows the size of the file written, to
# the hundredth of a KB: a change of the PNG's compressed bytes may change
# the preview of a composition to PNG there and only there.)
#
#   bench/picture-checksums.sh build-before/tests/compose-dump > before.txt
#   bench/picture-checksums.sh build/tests/compose-dump > after.txt
#   diff before.txt after.txt
#
# The calendar shows today's date, so both runs must fall on one day.
set -euo pipefail
tool=$(realpath "$1")
# One fixed folder: the workspace preview shows the output's path. Runs
# beside each other (two builds compared at once, or two users of the
# machine) take turns at it instead of clearing each other's files.
work=/tmp/dv_checksums
exec 9>"$work.lock"
flock 9
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Sources, made by ImageMagick.
convert -seed 3 -size 1001x667 plasma:fractal -quality 90 photo.jpg
convert -seed 5 -size 3001x2001 plasma:fractal -quality 85 big.jpg
convert -seed 7 -size 301x201 xc:gray +noise Random -alpha off noise.png
convert -size 257x193 gradient:red-blue \( -size 257x193 gradient:white-none \) -compose CopyOpacity -composite alpha.png
convert -seed 9 -size 203x307 plasma:fractal tall.tga
convert -seed 11 -size 151x99 plasma:fractal small.gif
convert -size 64x64 xc:none -fill '#FF8000C0' -draw 'circle 32,32 32,4' icon.png
mkdir -p data/deverovu/Mask
convert -size 200x200 xc:none -fill black -draw 'circle 100,100 100,10' -alpha on data/deverovu/Mask/disc.png
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data"

# The header chunk (size, depth, colour type) and the pixels of a PNG.
png_sum() {
  { head -c 33 "$1"; convert "$1" rgba:-; } | md5sum | cut -c1-32
}

n=0
run() {  # name source settings...
  local name=$1 source=$2
  shift 2
  local args=()
  for s in "$@"; do args+=(--set "$s"); done
  n=$((n + 1))
  local out="$work/out$n"
  local format=png
  for s in "$@"; do case $s in ImageFormat=*) format=${s#ImageFormat=} ;; esac; done
  if "$tool" "${args[@]}" --workspace 640x480 --preview "$out.preview.png" "$source" "$out.$format" >/dev/null 2>"$out.err"; then
    local sum
    case $format in
      tga) sum=$(convert "$out.$format" rgba:- | md5sum | cut -c1-32) ;;
      png) sum=$(png_sum "$out.$format") ;;
      *) sum=$(md5sum <"$out.$format" | cut -c1-32) ;;
    esac
    printf '%-40s %s %s\n' "$name" "$sum" "$(png_sum "$out.preview.png")"
  else
    printf '%-40s failed: %s\n' "$name" "$(tr '\n' ' ' <"$out.err")"
  fi
  rm -f "$out".*
}

own=ImageSize=原始尺寸
plain=(ImageFrameWidth=0 ImageRadiusSize=0 ImageBackShapeFrameWidth=无)
run default photo.jpg
for f in png jpg bmp tga gif tif; do
  run "own size $f" photo.jpg $own ImageFormat=$f
  run "own size plain $f" noise.png $own "${plain[@]}" ImageFormat=$f
done
run "own size big jpg" big.jpg $own ImageFormat=jpg
run "own size big png" big.jpg $own ImageFormat=png
run "big 240" big.jpg
run "big 50%" big.jpg ImageSize=50%
run "alpha own" alpha.png $own
run "alpha 240 bmp" alpha.png ImageFormat=bmp
run "tga own" tall.tga $own
run "tga 240" tall.tga
run "gif own" small.gif $own ImageFormat=gif
for s in 32x32 75x75 120x200 400x90 640x480 25% 75% 125% 200%; do run "size $s" photo.jpg ImageSize=$s; done
for c in 高 低 拉伸; do run "cut $c" photo.jpg ImageCut=$c; done
run "frame 30 corners" photo.jpg ImageFrameWidth=30 ImageRadiusSize=90 ImageRadiusTL=斜角 ImageRadiusBR=直角 ImageFrameColor=3399CC
run "png opacity" photo.jpg ImagePNGOpacity=50 ImageFrameColor=FF
run "opacity 50 png" photo.jpg ImageOpacity=50
run "opacity 50 jpg" photo.jpg ImageOpacity=50 ImageFormat=jpg ImageFrameColor=FF00
run "shadow" photo.jpg ImageShadowStyle=阴影 ImageShadowDepth=10 ImageFrameWidth=20
run "shadow spread own" photo.jpg $own ImageShadowStyle=扩散 ImageShadowDepth=5
run "border" photo.jpg ImageBorderFrameWidth=20 ImageBorderColor=FF8000
run "border own jpg" photo.jpg $own ImageBorderFrameWidth=2 ImageFormat=jpg
for r in 旋转90 旋转180 旋转270 镜象 镜象270 镜象180 镜象90; do
  run "rotate $r" photo.jpg ImageRotate=$r ImageSize=240x320
done
run "rotate own" noise.png $own ImageRotate=旋转90
for e in 平滑 锐化 浮雕效果 灰度化 "象素化 1" "黑加白 - Floyd Steinberg 1" 自动色阶 褐色 反转颜色; do
  run "effect $e" photo.jpg "ImageEffect=$e"
done
run "effect own" photo.jpg $own ImageEffect=锐化
for d in 1 2 3 4 5; do run "draw $d" photo.jpg ImageDraw=抽丝效果$d ImageDrawValue=50; done
for l in 01 02 03 04 05 06 07; do run "light $l" photo.jpg ImageLight=样式$l ImageLightValue=60; done
run "light own" photo.jpg $own ImageLight=样式03
run "calendar" photo.jpg ImageCalendar=中心 ImageSize=400x300
run "mask" photo.jpg ImageMask=disc.png
run "mask own" photo.jpg ImageMask=disc.png ImageSizeControl=用户设置优先 $own
for p in 左下角 左上角 中心 右下角 对角1 对角4; do run "bar $p" photo.jpg "ImageAlphaLine=$p" ImageAlphaLineOpacity=50; done
for p in 平铺 中心 35x35 15%x10%; do run "text $p" photo.jpg "ImageTextPos=$p" ImageText=Deverovu ImageTextFontAngel=30; done
run "text own" photo.jpg $own ImageTextPos=右下角 ImageTextShadowStyle=阴影
for p in 平铺 左上角 右下角; do run "icon $p" photo.jpg "ImageIcon=$p" ImageIconFile="$work/icon.png" ImageIconOpacity=70; done
for p in 平铺 中心 右上角 15%x10%; do run "badge $p" photo.jpg "ImageBadgePos=$p" ImageBadgeShadowStyle=阴影; done
run "badge own" photo.jpg $own ImageBadgePos=中心
run "back frame color" photo.jpg CreateCheckerBoard=外框颜色 ImageFrameColor=8000
run "back source" photo.jpg CreateCheckerBoard=来源图象
run "no info" photo.jpg OutputInfo=否
run "everything" photo.jpg ImageShadowStyle=扩散 ImageOpacity=80 ImageBorderFrameWidth=2 ImageRotate=镜象 \
  ImageDraw=抽丝效果3 ImageDrawValue=40 ImagePNGOpacity=50 ImageCalendar=中心 ImageBackShapeFrameWidth=4 \
  ImageAlphaLine=中心 ImageTextPos=中心 ImageBadgePos=左上角 ImageIcon=右下角 ImageIconFile="$work/icon.png" \
  ImageLight=样式02 ImageEffect=锐化 ImageMask=disc.png ImageSizeControl=用户设置优先
run "everything own jpg" photo.jpg $own ImageFormat=jpg ImageShadowStyle=阴影 ImageOpacity=80 ImageBorderFrameWidth=2 \
  ImageDraw=抽丝效果1 ImageAlphaLine=中心 ImageTextPos=中心 ImageBadgePos=左上角 ImageLight=样式02
