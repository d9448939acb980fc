#!/bin/sh
# Makes the WebP, TIFF and noise fixtures with FFmpeg, and the odd ones at the end with their formats'
# tools (run in tests/data/images). The 6 x 4 quadrant picture comes from picture.png. The noise
# pictures, whose every row holds as many bytes as any other, show how much of a file that ends early
# still decodes: giflib reads image data in blocks of up to 255 bytes and libwebp gives lossless
# rows 16 at a time, so those two are 16 x 64 pixels.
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
# Files that are valid but odd, each made by its format's own tools (libjpeg-turbo-progs, graphicsmagick):
# JPEGs whose chroma sampling factors have no TurboJPEG name (4 x 2, that is 4:1:0, and 1 x 4), the
# quadrants at 64 x 32; a 12000 x 9000 photo (arithmetic-coded, so that a flat picture stays 32 KB);
# grey with unassociated alpha at 8 and 16 bits (the left half opaque, the right a quarter
# covered, grey 200); the reference picture with 64- and 32-bit floating-point samples; strips of
# 16384 x 2 and 2 x 16384 pixels.
ff -i picture.png -vf scale=64:32:flags=neighbor -c:v ppm -f image2 quadrants.ppm
cjpeg -sample 4x2,1x1,1x1 -quality 95 quadrants.ppm > picture-410.jpg
cjpeg -sample 1x4,1x1,1x1 -quality 95 quadrants.ppm > picture-sampled-1x4.jpg
rm quadrants.ppm
ff -i picture.png -vf scale=12000:9000:flags=neighbor -c:v ppm -f image2pipe - |
    cjpeg -arithmetic -quality 90 > picture-12000x9000.jpg
greyAlpha="color=c=white:s=8x8,format=rgba,geq=r=200:g=200:b=200:a='if(lt(X,4),255,64)'"
ff -f lavfi -i "$greyAlpha" -frames:v 1 -pix_fmt ya8 -c:v tiff grey-alpha.tiff
ff -f lavfi -i "$greyAlpha" -frames:v 1 -pix_fmt ya16le -c:v tiff grey-alpha-16bit.tiff
gm convert picture.png -define tiff:sample-format=ieeefp -define tiff:bits-per-sample=64 picture-double.tiff
gm convert picture.png -define tiff:sample-format=ieeefp -define tiff:bits-per-sample=32 picture-float.tiff
ff -f lavfi -i color=c=red:s=16384x2 -frames:v 1 strip-16384x2.png
ff -f lavfi -i color=c=red:s=2x16384 -frames:v 1 strip-2x16384.png
# A noise TIFF cut to 30 % of its 33 KB, its directory (behind the pixels) gone: Wine's TIFF codec
# reads past the end of it and crashes.
ff -f lavfi -i "color=c=gray:s=96x96,$noise" -frames:v 1 -c:v tiff -compression_algo lzw noise.tiff
head -c $(($(wc -c < noise.tiff) * 30 / 100)) noise.tiff > truncated-noise.tiff
rm noise.tiff
