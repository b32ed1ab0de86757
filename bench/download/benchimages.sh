#!/usr/bin/env bash
# Writes the images the download benchmarks read, made with qrencode and ImageMagick.
#   benchimages.sh sizes OUT   a group address as a 260, 500 and 1000 px code in PNG, JPEG, GIF,
#                              BMP and WebP (code-<px>.<ext>), and harder kinds (kind-<name>.<ext>)
#   benchimages.sh batch OUT   200 codes of distinct addresses, 1.<ext> ... 200.<ext>, the five
#                              formats in turn, about 300 px
set -euo pipefail
mode=$1
out=$2
mkdir -p "$out"
cd "$out"
formats=(png jpg gif bmp webp)

# convert_to SOURCE EXT TARGET: the format's usual site settings.
convert_to() {
    case $2 in
    jpg) convert "$1" -quality 85 "$3" ;;
    webp) convert "$1" -quality 80 "$3" ;;
    bmp) convert "$1" -type TrueColor "$3" ;;
    *) convert "$1" "$3" ;;
    esac
}

case $mode in
sizes)
    address='https://weixin.qq.com/g/AQYAAB1x2Y3zBENCH0001'
    qrencode -s 10 -o base.png "$address"
    for px in 260 500 1000; do
        convert base.png -resize "${px}x${px}" -type Grayscale "sized.png"
        for ext in "${formats[@]}"; do
            convert_to sized.png "$ext" "code-$px.$ext"
        done
    done
    rm sized.png

    # Harder kinds a site may serve, each at about 500 px unless its name says otherwise.
    qrencode -l H -s 12 -o high.png "$address"
    convert base.png -resize 500x500 plain.png
    convert high.png -resize 500x500 -fill white -draw 'rectangle 190,190 310,310' \
        -fill '#1aad19' -draw 'rectangle 205,205 295,295' kind-logo.png
    convert plain.png -negate kind-inverted.png
    qrencode -s 1 -m 2 -o kind-1px-per-module.png "$address"
    convert plain.png -background white -rotate 30 kind-rotated-30.png
    convert plain.png -flop kind-mirrored.png
    convert plain.png -blur 0x3 kind-blurred.png
    convert plain.png -blur 0x6 kind-blurred-heavy.png
    convert kind-1px-per-module.png -resize 150% kind-1.5px-per-module.png
    # A corner cut off with one of the three finder squares: no scanner reads that.
    convert plain.png -crop 400x400+100+100 +repage kind-cut-corner.png
    convert plain.png +level 35%,65% kind-low-contrast.png
    qrencode -s 12 --foreground=1AAD19 --background=FFF3C4 -o coloured.png "$address"
    convert coloured.png -resize 500x500 kind-coloured.png
    convert plain.png -quality 8 kind-jpeg-quality-8.jpg
    convert plain.png -attenuate 0.6 +noise Gaussian kind-noisy.png
    convert plain.png -virtual-pixel white -distort Perspective \
        '0,0 40,30  500,0 460,0  0,500 0,500  500,500 500,470' kind-perspective.png
    # A 2000 x 1500 photo-like picture with a 160 px code in a corner.
    convert base.png -resize 160x160 small.png
    convert base.png -resize 90x90 tiny.png
    convert -size 2000x1500 -seed 7 plasma:'#7a5230-#d9c4a0' photo.png
    convert photo.png small.png -geometry +1780+1280 -composite -quality 85 kind-photo-small-code.jpg
    convert photo.png tiny.png -geometry +1860+1360 -composite -quality 85 kind-photo-90px-code.jpg
    # What costs most: a big picture without any code, which gets every second look.
    convert photo.png -quality 85 kind-no-code-photo.jpg
    rm base.png high.png plain.png coloured.png small.png tiny.png photo.png
    ;;
batch)
    for i in $(seq 1 200); do
        ext=${formats[$(((i - 1) % 5))]}
        qrencode -s 8 -o "q$i.png" "https://weixin.qq.com/g/BATCH$(printf %05d "$i")"
        if [ "$ext" = png ]; then
            mv "q$i.png" "$i.png"
        else
            convert_to "q$i.png" "$ext" "$i.$ext"
            rm "q$i.png"
        fi
    done
    ;;
*)
    echo "usage: $0 sizes|batch OUT" >&2
    exit 2
    ;;
esac
