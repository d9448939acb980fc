#!/bin/sh
# Makes the WebP, TIFF and noise fixtures with FFmpeg (run in tests/data/images). The 6 x 4 quadrant
# picture comes from picture.png. The noise pictures, whose every row holds as many bytes as any
# other, show how much of a file that ends early still decodes: giflib reads image data in blocks
# of up to 255 bytes and libwebp gives lossless rows 16 at a time, so those two are 16 x 64 pixels.
set -eu
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -i picture.png -c:v libwebp -lossless 1 picture.webp
ff -i picture.png -c:v libwebp -quality 100 picture-lossy.webp
ff -i picture.png -c:v tiff -compression_algo lzw picture.tiff
noise="format=gbrp,noise=alls=100:allf=u,format=rgb24"
ff -f lavfi -i "color=c=gray:s=16x16,$noise" -frames:v 1 noise.png
ff -i noise.png -c:v mjpeg -q:v 2 -pix_fmt yuvj444p noise.jpg
ff -i noise.png -c:v bmp noise.bmp
ff -f lavfi -i "color=c=gray:s=16x64,$noise" -frames:v 1 -f rawvideo -pix_fmt rgb24 tall.rgb
ff -f rawvideo -pix_fmt rgb24 -s 16x64 -i tall.rgb \
   -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none" noise.gif
ff -f rawvideo -pix_fmt rgb24 -s 16x64 -i tall.rgb -c:v libwebp -lossless 1 noise.webp
rm tall.rgb
# Three frames of changing colour: an animation (only still WebP images are shown).
ff -f lavfi -i "color=c=red:s=4x4:d=0.2:r=10,hue=h=t*900" -c:v libwebp_anim -lossless 1 -loop 0 animation.webp
