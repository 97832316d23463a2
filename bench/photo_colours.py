#!/usr/bin/python3
"""Colour error and speed of reductions to 256 colours on real photographs:
the sample photos of Debian's python3-skimage (astronaut, coffee, chelsea,
rocket, motorcycle_left, hubble_deep_field, retina, ihc, color), reduced by
Lorvane's fine median cut (through lorvane-cli; with --before, a second,
older lorvane-cli as well), pngquant (libimagequant), ImageMagick and Pillow,
all in one run.

Two errors, each the mean CIEDE2000 difference per pixel
(skimage.color.deltaE_ciede2000), averaged over the photos:
  per pixel  the reduced picture against the original;
  blurred    both pictures after a Gaussian blur of sigma 1 pixel, as the
             eye averages dithering.

Columns: no dithering (pngquant --nofs, ImageMagick +dither, Pillow's median
cut), Floyd-Steinberg (pngquant's default, ImageMagick -dither
FloydSteinberg, Pillow onto its median cut palette) and ordered dithering
(ImageMagick -ordered-dither o8x8 with 8, 8 and 4 levels of red, green and
blue: 256 colours; pngquant and Pillow have none).

Speed: a 1920x1080 mosaic of four of the photos, reduced file to file by
`lorvane-cli reduce --method fine --dither fs` and by pngquant at its
default speed (process start, reading and writing included), best of 5
runs each, taken in turns; with --reduce-bench, reduce_bench also measures
fine + Floyd-Steinberg inside the process on the same picture.

    bench/photo_colours.py [--before OLD-lorvane-cli] [--reduce-bench PATH]
                           [--detail] [path/to/lorvane-cli]

Needs python3-skimage, python3-pil, python3-numpy, pngquant and ImageMagick
(convert-im6.q16). The machine may be loaded: timings are the best of 5.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
import skimage.data
from skimage.color import deltaE_ciede2000, rgb2lab
from skimage.filters import gaussian

CONVERT = "convert-im6.q16"

PHOTOS = {
    "astronaut": skimage.data.astronaut,
    "coffee": skimage.data.coffee,
    "chelsea": skimage.data.chelsea,
    "rocket": skimage.data.rocket,
    "motorcycle_left": lambda: skimage.data.stereo_motorcycle()[0],
    "hubble_deep_field": skimage.data.hubble_deep_field,
    "retina": skimage.data.retina,
    "ihc": skimage.data.immunohistochemistry,
    "color": skimage.data.colorwheel,
}

DITHERS = ("none", "fs", "ordered")


def errors(original, reduced):
    """(per pixel, blurred) mean CIEDE2000 of two RGB uint8 arrays."""
    a = original.astype(np.float64) / 255
    b = reduced.astype(np.float64) / 255
    plain = deltaE_ciede2000(rgb2lab(a), rgb2lab(b)).mean()
    blur_a = gaussian(a, sigma=1, channel_axis=-1)
    blur_b = gaussian(b, sigma=1, channel_axis=-1)
    blurred = deltaE_ciede2000(rgb2lab(blur_a), rgb2lab(blur_b)).mean()
    return plain, blurred


def run(command):
    subprocess.run(command, check=True, capture_output=True)


def read_rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


def lorvane(cli, folder, name, dither):
    out = os.path.join(folder, "%s-%s-%d.bmp" % (name, dither, abs(hash(cli)) % 100000))
    run([cli, "reduce", os.path.join(folder, name + ".bmp"), out, "--method", "fine", "--dither", dither])
    return read_rgb(out)


def pngquant(folder, name, dither):
    if dither == "ordered":
        return None
    out = os.path.join(folder, "%s-pq-%s.png" % (name, dither))
    run(["pngquant", "--force", "--output", out] + (["--nofs"] if dither == "none" else []) +
        ["256", os.path.join(folder, name + ".png")])
    return read_rgb(out)


def imagemagick(folder, name, dither):
    options = {"none": ["+dither", "-colors", "256"],
               "fs": ["-dither", "FloydSteinberg", "-colors", "256"],
               "ordered": ["-ordered-dither", "o8x8,8,8,4"]}[dither]
    out = os.path.join(folder, "%s-im-%s.png" % (name, dither))
    run([CONVERT, os.path.join(folder, name + ".png")] + options + ["-type", "TrueColor", out])
    return read_rgb(out)


def pillow(folder, name, dither):
    if dither == "ordered":
        return None
    original = Image.open(os.path.join(folder, name + ".png")).convert("RGB")
    palette = original.quantize(256, dither=Image.Dither.NONE)
    if dither == "none":
        return np.asarray(palette.convert("RGB"))
    # Pillow dithers only onto a palette it is given: its median cut palette.
    return np.asarray(original.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).convert("RGB"))


def best_of(runs, command):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        run(command)
        best = min(best, time.perf_counter() - start)
    return best


def speed(folder, clis, reduce_bench):
    tiles = [Image.fromarray(PHOTOS[n]()).resize((960, 540), Image.LANCZOS)
             for n in ("astronaut", "coffee", "chelsea", "rocket")]
    mosaic = Image.new("RGB", (1920, 1080))
    for i, tile in enumerate(tiles):
        mosaic.paste(tile, (960 * (i % 2), 540 * (i // 2)))
    png = os.path.join(folder, "mosaic.png")
    bmp = os.path.join(folder, "mosaic.bmp")
    mosaic.save(png)
    mosaic.save(bmp)
    commands = [(label, [cli, "reduce", bmp, os.path.join(folder, "mosaic-out.bmp"), "--method", "fine",
                         "--dither", "fs"]) for label, cli in clis]
    commands.append(("pngquant 256 (speed 4, FS)", ["pngquant", "--force", "--output",
                                                      os.path.join(folder, "mosaic-pq.png"), "256", png]))
    commands.append(("pngquant --nofs 256", ["pngquant", "--force", "--nofs", "--output",
                                             os.path.join(folder, "mosaic-pq.png"), "256", png]))
    best = {label: float("inf") for label, _ in commands}
    for _ in range(5):  # in turns, so that a burst of load hits all alike
        for label, command in commands:
            best[label] = min(best[label], best_of(1, command))
    print("\nWhole reduction of a 1920x1080 photo mosaic, file to file, process start included "
          "(best of 5, machine shared):")
    for label, _ in commands:
        print("  %-34s %7.1f ms  %6.1f MPix/s" % (label, best[label] * 1e3, 1920 * 1080 / 1e6 / best[label]))
    if reduce_bench:
        print("\nInside the process (reduce_bench on the same picture):")
        out = subprocess.run([reduce_bench, "--photo", bmp], check=True, capture_output=True, text=True).stdout
        print("  " + out.strip().replace("\n", "\n  "))


def main():
    args = sys.argv[1:]
    before = None
    reduce_bench = None
    detail = False
    while args and args[0].startswith("--"):
        if args[0] == "--before":
            before = args[1]
            args = args[2:]
        elif args[0] == "--reduce-bench":
            reduce_bench = args[1]
            args = args[2:]
        elif args[0] == "--detail":
            detail = True
            args = args[1:]
        else:
            sys.exit(__doc__)
    cli = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build", "cli", "lorvane-cli")
    columns = ([("Lorvane before", lambda f, n, d: lorvane(before, f, n, d))] if before else []) + [
        ("Lorvane fine", lambda f, n, d: lorvane(cli, f, n, d)),
        ("pngquant", pngquant),
        ("ImageMagick", imagemagick),
        ("Pillow", pillow),
    ]
    sums = {(c, d): np.zeros(2) for c, _ in columns for d in DITHERS}
    counts = {(c, d): 0 for c, _ in columns for d in DITHERS}
    with tempfile.TemporaryDirectory() as folder:
        for name, load in PHOTOS.items():
            picture = np.ascontiguousarray(load()[..., :3])
            Image.fromarray(picture).save(os.path.join(folder, name + ".png"))
            Image.fromarray(picture).save(os.path.join(folder, name + ".bmp"))
            for label, make in columns:
                for dither in DITHERS:
                    reduced = make(folder, name, dither)
                    if reduced is None:
                        continue
                    e = np.array(errors(picture, reduced))
                    sums[(label, dither)] += e
                    counts[(label, dither)] += 1
                    if detail:
                        print("%-18s %-16s %-8s %7.3f %7.3f" % (name, label, dither, e[0], e[1]), flush=True)
        print("Mean CIEDE2000 over %d photos, 256 colours (per pixel / blurred, sigma 1):" % len(PHOTOS))
        print("%-28s" % "" + "".join("%18s" % label for label, _ in columns))
        rows = [("no dithering", "none"), ("Floyd-Steinberg", "fs"), ("ordered (IM o8x8,8,8,4)", "ordered")]
        for title, dither in rows:
            cells = []
            for label, _ in columns:
                n = counts[(label, dither)]
                cells.append("%8.3f /%6.3f" % tuple(sums[(label, dither)] / n) if n else "—")
            print("%-28s" % title + "".join("%18s" % c for c in cells))
        clis = ([("Lorvane before, fine + FS", before)] if before else []) + [("Lorvane fine + FS", cli)]
        speed(folder, clis, reduce_bench)


if __name__ == "__main__":
    main()
