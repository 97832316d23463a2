#!/usr/bin/python3
"""Colour error of dithered reductions to 256 colours: Lorvane (median cut
over the whole colour range, "fine", plus
Floyd-Steinberg, through lorvane-cli; --method names another reduction) beside pngquant
(libimagequant, its default Floyd-Steinberg), ImageMagick
(-dither FloydSteinberg -colors 256) and Pillow (its median cut palette,
then quantize onto it with Floyd-Steinberg) on the same pictures, as the mean CIEDE2000 difference per
pixel and as PSNR. The pictures are made here: smooth fractal "photographs"
and gradients. Needs Debian's python3-pil and python3-numpy, pngquant and
ImageMagick. bench/photo_colours.py measures real photographs.

    bench/dither_quality.py [--method METHOD] [path/to/lorvane-cli]
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def srgb_to_lab(rgb):
    c = rgb.astype(np.float64) / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = c @ m.T
    xyz /= np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    L = 116 * f[..., 1] - 16
    a = 500 * (f[..., 0] - f[..., 1])
    b = 200 * (f[..., 1] - f[..., 2])
    return L, a, b


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1
    L2, a2, b2 = lab2
    C1 = np.hypot(a1, b1)
    C2 = np.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - np.sqrt(Cm ** 7 / (Cm ** 7 + 25 ** 7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp = L2 - L1
    dCp = C2p - C1p
    dh = h2p - h1p
    dh = np.where(C1p * C2p == 0, 0, np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh)))
    dHp = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lpm = (L1 + L2) / 2
    Cpm = (C1p + C2p) / 2
    hsum = h1p + h2p
    hpm = np.where(C1p * C2p == 0, hsum,
                   np.where(np.abs(h1p - h2p) <= 180, hsum / 2,
                            np.where(hsum < 360, (hsum + 360) / 2, (hsum - 360) / 2)))
    T = (1 - 0.17 * np.cos(np.radians(hpm - 30)) + 0.24 * np.cos(np.radians(2 * hpm))
         + 0.32 * np.cos(np.radians(3 * hpm + 6)) - 0.20 * np.cos(np.radians(4 * hpm - 63)))
    dtheta = 30 * np.exp(-(((hpm - 275) / 25) ** 2))
    Rc = 2 * np.sqrt(Cpm ** 7 / (Cpm ** 7 + 25 ** 7))
    Sl = 1 + (0.015 * (Lpm - 50) ** 2) / np.sqrt(20 + (Lpm - 50) ** 2)
    Sc = 1 + 0.045 * Cpm
    Sh = 1 + 0.015 * Cpm * T
    Rt = -np.sin(np.radians(2 * dtheta)) * Rc
    return np.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2 + Rt * (dCp / Sc) * (dHp / Sh))


def scores(original, reduced):
    a = np.asarray(original.convert("RGB"))
    b = np.asarray(reduced.convert("RGB"))
    de = ciede2000(srgb_to_lab(a), srgb_to_lab(b)).mean()
    mse = ((a.astype(np.float64) - b.astype(np.float64)) ** 2).mean()
    psnr = 10 * np.log10(255 ** 2 / mse) if mse > 0 else float("inf")
    return de, psnr


def make_pictures(folder):
    recipes = {
        "fractal-1": ["-size", "480x320", "-seed", "11", "plasma:fractal", "-blur", "0x1"],
        "fractal-2": ["-size", "480x320", "-seed", "23", "plasma:tomato-steelblue", "-blur", "0x2"],
        "fractal-3": ["-size", "480x320", "-seed", "37", "plasma:", "-blur", "0x1"],
        "sky": ["-size", "480x320", "-seed", "5", "plasma:skyblue-white", "-blur", "0x3"],
        "gradient": ["-size", "320x480", "gradient:#1a2b4c-#f3c27a", "-rotate", "90"],
        "radial": ["-size", "480x320", "radial-gradient:#ffeecc-#301040"],
        "hues": ["-size", "480x320", "xc:red", "-colorspace", "HSL", "-channel", "R", "-fx", "i/w", "-channel", "G",
                 "-fx", "0.9", "-channel", "B", "-fx", "0.25+0.5*j/h", "+channel", "-set", "colorspace", "HSL",
                 "-colorspace", "sRGB"],
    }
    paths = {}
    for name, recipe in recipes.items():
        path = os.path.join(folder, name + ".png")
        subprocess.run(["convert-im6.q16"] + recipe + ["-depth", "8", "-type", "TrueColor", path],
                       check=True, capture_output=True)
        paths[name] = path
    return paths


def main():
    args = sys.argv[1:]
    method = "fine"
    if len(args) >= 2 and args[0] == "--method":
        method = args[1]
        args = args[2:]
    cli = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build", "cli", "lorvane-cli")
    with tempfile.TemporaryDirectory() as folder:
        pictures = make_pictures(folder)
        print("%-12s %22s %22s %22s %22s" % ("picture", "Lorvane (dE00, PSNR)", "pngquant", "ImageMagick", "Pillow"))
        totals = np.zeros(4)
        for name, path in pictures.items():
            original = Image.open(path).convert("RGB")
            bmp = os.path.join(folder, name + ".bmp")
            original.save(bmp)
            ours_bmp = os.path.join(folder, name + "-ours.bmp")
            subprocess.run([cli, "reduce", bmp, ours_bmp, "--method", method, "--dither", "fs"], check=True,
                           capture_output=True)
            pq_png = os.path.join(folder, name + "-pq.png")
            subprocess.run(["pngquant", "--force", "--output", pq_png, "256", path], check=True, capture_output=True)
            im_png = os.path.join(folder, name + "-im.png")
            subprocess.run(["convert-im6.q16", path, "-dither", "FloydSteinberg", "-colors", "256", im_png], check=True,
                           capture_output=True)
            # Pillow dithers only onto a palette it is given, so its median
            # cut palette is made first and the picture quantized onto it.
            palette = original.quantize(256, dither=Image.Dither.NONE)
            pillow = original.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
            results = [scores(original, Image.open(ours_bmp)), scores(original, Image.open(pq_png)),
                       scores(original, Image.open(im_png)), scores(original, pillow)]
            totals += [r[0] for r in results]
            print("%-12s %22s %22s %22s %22s" % (name, *["%8.3f %8.2f dB" % r for r in results]))
        print("%-12s %22s %22s %22s %22s" % ("mean dE00", *["%8.3f" % (t / len(pictures)) for t in totals]))


if __name__ == "__main__":
    main()
