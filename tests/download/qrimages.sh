#!/usr/bin/env bash
# Writes the images the download tests serve into the folder $1, made with qrencode and
# ImageMagick as a site would serve them. The contents are listed in down_test.cpp.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

qrencode -s 8 -o code.png 'https://weixin.qq.com/g/AQYAAB1x2Y3z'
convert code.png -quality 80 code.jpg
convert code.png -quality 75 code.webp
qrencode -s 6 -o gif-source.png 'https://weixin.qq.com/g/GIF0000042'
convert gif-source.png code.gif
qrencode -s 6 -o bmp-source.png 'https://weixin.qq.com/g/BMP0000042'
convert bmp-source.png -type TrueColor code.bmp
rm gif-source.png bmp-source.png

# An advertisement: the code on a coloured poster with a heading and a note around it.
qrencode -s 5 -o poster-code.png 'https://weixin.qq.com/g/POSTER4242'
convert -size 720x960 xc:'#f6d8b8' -font "$font" -fill '#b0271d' -pointsize 64 \
    -annotate +90+140 '福利红包群' -fill '#333333' -pointsize 32 \
    -annotate +90+820 '长按识别二维码，进群领红包' -annotate +90+880 '七天内有效，过期请联系群主' \
    poster-code.png -geometry +215+260 -composite -quality 85 poster.jpg
rm poster-code.png

# Version 1 (21 modules) at 2 pixels per module: the smallest code a site serves.
qrencode -v 1 -l L -s 2 -o tiny.png 'http://t.cn/A6x'

# Transparent black around black modules: readable only on white, as a browser shows it.
qrencode -s 6 --background=00000000 -o clear.png 'https://weixin.qq.com/g/CLEAR00042'

# Light modules on a dark ground.
qrencode -s 6 --foreground=FFFFFF --background=202020 -o inverted.png 'https://weixin.qq.com/g/INVERTED42'

# Fine noise over a plain code, as a re-encoded screenshot has.
qrencode -s 10 -o plain.png 'https://weixin.qq.com/g/NOISY00042'
convert plain.png -resize 500x500 -seed 3 -attenuate 0.6 +noise Gaussian noisy.png
rm plain.png

# A small code scaled to 1.5 px per module.
qrencode -s 1 -m 2 -o one.png 'https://weixin.qq.com/g/SCALED0042'
convert one.png -resize 150% scaled.png
rm one.png

# A logo picture with squares and text, but no code.
convert -size 400x400 xc:white -fill '#1aad19' -draw 'rectangle 40,40 140,140' \
    -draw 'rectangle 260,40 360,140' -draw 'rectangle 40,260 140,360' -font "$font" \
    -fill black -pointsize 36 -annotate +160+230 '已过期' nocode.png

# What a site serves under the image's address when the picture is gone.
printf '<!DOCTYPE html>\n<html><head><title>404</title></head><body><h1>图片不存在</h1></body></html>\n' \
    > expired.jpg

qrencode -s 8 -o whole.png 'https://weixin.qq.com/g/TRUNCATED01'
head -c $(($(stat -c %s whole.png) / 2)) whole.png > truncated.png
rm whole.png
