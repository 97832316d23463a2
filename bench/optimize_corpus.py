#!/usr/bin/python3
"""Writes GIFs of the kinds that optimising on save finds hard, made by
other programs, for `optimize_bench --files`:

    bench/optimize_corpus.py DIR

Stills with tables far larger than their colours (a 12 x 12 picture with
256 entries), animations of 1 x 1 frames, animations whose frames already
leave unchanged pixels transparent (ImageMagick's OptimizeTransparency,
ffmpeg's default), and video-like animations (125 frames of 300 x 297 from
ffmpeg with a palette of its own, and from ImageMagick). Written by
ImageMagick (convert-im6.q16), gifsicle, ffmpeg and Pillow; programs that
are missing are skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile

IM = shutil.which("convert-im6.q16")
GIFSICLE = shutil.which("gifsicle")
FFMPEG = shutil.which("ffmpeg")
try:
    from PIL import Image
except ImportError:
    Image = None


def run(args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    dest = sys.argv[1]
    os.makedirs(dest, exist_ok=True)
    work = tempfile.mkdtemp()
    out = lambda name: os.path.join(dest, name)
    if IM:
        # A 12 x 12 picture keeping a 256-entry table.
        run([IM, "-size", "12x12", "plasma:", "-colors", "20", "-define", "gif:palette-size=256", out("im-12x12.gif")])
        run([IM, "-size", "1x1", "xc:red", "xc:lime", "xc:blue", "xc:red", "xc:yellow", "-set", "delay", "10",
             "-loop", "0", out("im-1x1-frames.gif")])
        run([IM, "-size", "1x1", "xc:red", "xc:none", "xc:blue", "xc:none", "xc:yellow", "-set", "delay", "10",
             "-set", "dispose", "Background", "-loop", "0", out("im-1x1-transparent.gif")])
        # 27 frames of 337 x 193, a scene moving over a still picture, with
        # unchanged pixels already transparent.
        frames = []
        for i in range(27):
            path = os.path.join(work, "scene-%02d.png" % i)
            x = 10 + i * 10
            run([IM, "-size", "337x193", "-seed", "5", "plasma:fractal", "-blur", "0x1",
                 "-fill", "#ffe020", "-draw", "circle %d,96 %d,96" % (x, x + 20),
                 "-fill", "#2040ff", "-draw", "rectangle %d,20 %d,60" % (300 - x, 330 - x), path])
            frames.append(path)
        run([IM, "-delay", "8", "-loop", "0"] + frames + ["-layers", "OptimizeTransparency", out("im-transparency-27.gif")])
        run([IM, "-delay", "8", "-loop", "0"] + frames + [out("im-scene-27.gif")])
        # A still of 256 colours with a small table used in part.
        run([IM, "-size", "64x48", "gradient:red-blue", "-colors", "5", out("im-gradient-5.gif")])
    if IM and GIFSICLE:
        run([GIFSICLE, "--colors", "256", out("im-12x12.gif"), "-o", out("gifsicle-12x12-256.gif")])
        run([GIFSICLE, "-O3", out("im-1x1-frames.gif"), "-o", out("gifsicle-1x1-O3.gif")])
    if FFMPEG:
        # Video-like: 125 frames of 300 x 297, with a palette of its own
        # (ffmpeg leaves unchanged pixels transparent by default).
        run([FFMPEG, "-y", "-f", "lavfi", "-i", "testsrc2=size=300x297:rate=25:duration=5", "-vf",
             "split[a][b];[a]palettegen[p];[b][p]paletteuse", out("ffmpeg-video-125.gif")])
        run([FFMPEG, "-y", "-f", "lavfi", "-i", "gradients=size=300x297:rate=25:speed=0.02:duration=5", "-vf",
             "split[a][b];[a]palettegen[p];[b][p]paletteuse", out("ffmpeg-gradients-125.gif")])
        run([FFMPEG, "-y", "-f", "lavfi", "-i", "testsrc=size=337x193:rate=10:duration=2.7",
             out("ffmpeg-testsrc-27.gif")])
    if Image:
        still = Image.new("P", (12, 12))
        still.putpalette([(i * 7) % 256 for i in range(768)])
        still.putdata([(x * 3 + y) % 9 for y in range(12) for x in range(12)])
        still.save(out("pillow-12x12.gif"), optimize=False)
        still.save(out("pillow-12x12-transparent.gif"), optimize=False, transparency=0)
        dots = []
        for i in range(6):
            dot = Image.new("P", (1, 1))
            dot.putpalette([(i * 50 + k * 13) % 256 for k in range(768)])
            dot.putdata([i])
            dots.append(dot)
        dots[0].save(out("pillow-1x1-frames.gif"), save_all=True, append_images=dots[1:], duration=100, loop=0,
                     optimize=False)
        dots[0].save(out("pillow-1x1-transparent.gif"), save_all=True, append_images=dots[1:], duration=100,
                     loop=0, optimize=False, transparency=255, disposal=2)
        scene = []
        for i in range(30):
            frame = Image.new("RGB", (120, 80), (30, 60, 90))
            for y in range(20, 40):
                for x in range(i * 3, i * 3 + 20):
                    frame.putpixel((x, y), (250, 200, 30))
            scene.append(frame.convert("P", palette=Image.ADAPTIVE, colors=256))
        scene[0].save(out("pillow-sprite-30.gif"), save_all=True, append_images=scene[1:], duration=50, loop=0)
    shutil.rmtree(work)
    print("\n".join(sorted(os.listdir(dest))))


if __name__ == "__main__":
    main()
