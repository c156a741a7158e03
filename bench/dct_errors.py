#!/usr/bin/env python3
"""The error of decoding a JPEG at half size by its DCT before scaling it.

Each bench photograph (photographs.py's nine) is enlarged by ImageMagick
(Lanczos) to 6000 pixels wide and written as a camera writes it, JPEG
quality 92, 4:2:0; once as it is, once with the faint sensor noise of
decode_runs.py's pictures. dct_error then scales each to several widths
both ways, exactly (decoded whole, scaled in linear light) and as sepindex
does, and prints the mean and largest Delta E 1976 between them; a width
below a tenth of the half-size picture's (300 and less here) is where
sepindex decodes at half size.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from photographs import PHOTOS

WIDTHS = (512, 375, 300, 256)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tools", required=True, help="folder of dct_error")
    parser.add_argument("--data", default="/usr/lib/python3/dist-packages/skimage/data",
                        help="scikit-image's data folder")
    args = parser.parse_args()
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("dct_errors.py: needs ImageMagick's convert (Debian: imagemagick)")
    with tempfile.TemporaryDirectory() as work:
        pictures = []
        for name in PHOTOS:
            stem = os.path.join(work, os.path.splitext(name)[0])
            for suffix, noise in (("", []), ("-noisy", ["-attenuate", "0.4", "+noise", "Gaussian"])):
                picture = stem + suffix + ".jpg"
                subprocess.run([convert, os.path.join(args.data, name), "-filter", "Lanczos",
                                "-resize", "6000x"] + noise +
                               ["-quality", "92", "-sampling-factor", "2x2,1x1,1x1", picture],
                               check=True, stderr=subprocess.DEVNULL)
                pictures.append(picture)
        for width in WIDTHS:
            print(f"\nto {width} wide (the half-size picture {3000 / width:.1f} times as wide)")
            out = subprocess.run([os.path.join(args.tools, "dct_error"), str(width)] + pictures,
                                 check=True, capture_output=True, text=True).stdout
            print(out.replace(work + os.sep, ""), end="")


if __name__ == "__main__":
    main()
