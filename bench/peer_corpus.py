#!/usr/bin/python3
"""Writes a folder of GIFs made by other programs, and damaged copies of
them, for checking that Lorvane opens and saves what others write:

    bench/peer_corpus.py DIR

DIR/sound/ gets animations and stills written by ImageMagick
(convert-im6.q16), gifsicle, Pillow, ffmpeg and giflib's gifbuild, with the
options that change what they write (optimised layers, transparency,
disposal, interlace, local tables, loops, comments, XMP and ICC blocks,
application and plain text blocks, screens larger or smaller than the
frames). DIR/damaged/ gets copies cut at many points, with stray bytes
between blocks, unknown extension labels, frames of no pixels, two
graphic control blocks, and corrupt rasters. Programs that are missing are
skipped. The pictures come from ImageMagick's procedural sources (gradients,
noise, plasma), drawn here.

Then bench/resave_check.py DIR/sound DIR/damaged saves each with Lorvane and
compares.
"""
import os
import random
import shutil
import struct
import subprocess
import sys

IM = shutil.which("convert-im6.q16")
GIFSICLE = shutil.which("gifsicle")
FFMPEG = shutil.which("ffmpeg")
GIFBUILD = shutil.which("gifbuild")


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def pictures(work, count, size, kind):
    """count PNG pictures of a moving scene, drawn with ImageMagick."""
    w, h = size
    out = []
    for i in range(count):
        path = os.path.join(work, "%s-%02d.png" % (kind, i))
        if kind == "photo":
            run([IM, "-size", "%dx%d" % (w, h), "-seed", str(7 + i), "plasma:fractal", "-blur", "0x1", path])
        elif kind == "flat":
            x = 5 + i * (w // (count + 2))
            run([IM, "-size", "%dx%d" % (w, h), "xc:#3060a0", "-fill", "#f0e040",
                 "-draw", "rectangle %d,%d %d,%d" % (x, h // 4, x + w // 5, h // 2),
                 "-fill", "white", "-draw", "circle %d,%d %d,%d" % (w - x, h * 3 // 4, w - x + 6, h * 3 // 4), path])
        elif kind == "alpha":
            x = 3 + i * (w // (count + 2))
            run([IM, "-size", "%dx%d" % (w, h), "xc:none", "-fill", "#c02020",
                 "-draw", "circle %d,%d %d,%d" % (x + 8, h // 2, x + 16, h // 2), path])
        else:  # gradient
            run([IM, "-size", "%dx%d" % (w, h), "gradient:#%02x2040-#40e0%02x" % (i * 20 % 256, i * 30 % 256), path])
        out.append(path)
    return out


def sound(dest, work):
    made = []

    def im(name, *args, prefix=""):
        path = os.path.join(dest, name)
        try:
            run([IM] + [str(a) for a in args] + [prefix + path])
            made.append(path)
        except subprocess.CalledProcessError:
            pass

    photo = pictures(work, 6, (120, 90), "photo")
    flat = pictures(work, 8, (160, 100), "flat")
    alpha = pictures(work, 6, (90, 60), "alpha")
    grad = pictures(work, 4, (64, 64), "gradient")
    if IM:
        im("im-photo.gif", "-delay", 8, "-loop", 0, *photo)
        im("im-photo-dither.gif", "-delay", 8, "-loop", 0, *photo, "-dither", "FloydSteinberg", "-colors", 64)
        im("im-flat-optimize.gif", "-delay", 10, "-loop", 0, *flat, "-layers", "Optimize")
        im("im-flat-optimizeframe.gif", "-delay", 10, *flat, "-layers", "OptimizeFrame")
        im("im-flat-transparency.gif", "-delay", 10, "-loop", 3, *flat, "-layers", "OptimizeTransparency")
        im("im-alpha.gif", "-delay", 12, "-dispose", "Background", "-loop", 0, *alpha)
        im("im-alpha-previous.gif", "-delay", 12, "-dispose", "Previous", "-loop", 0, *alpha)
        im("im-alpha-optimize.gif", "-delay", 12, "-loop", 0, *alpha, "-layers", "Optimize")
        im("im-interlace.gif", "-interlace", "GIF", "-delay", 20, *grad)
        im("im-comment.gif", "-comment", "made with ImageMagick\nsecond line", "-delay", 20, *grad)
        im("im-still.gif", photo[0])
        im("im-still-2colors.gif", photo[1], "-colors", 2)
        im("im-87a.gif", grad[0], prefix="GIF87:")
        im("im-page-small-screen.gif", "-delay", 20, "-page", "60x40+0+0", grad[0], "-page", "+30+20", grad[1])
        im("im-page-offsets.gif", "-delay", 20, "-page", "120x90+10+10", grad[0], "-page", "+40+20", grad[1])
        im("im-repage-large.gif", "-delay", 20, grad[0], grad[1], "-repage", "200x150+5+5")
        im("im-loop65535.gif", "-delay", 5, "-loop", 65535, *grad)
        im("im-single-loop.gif", "-loop", 0, grad[2])
        im("im-gray.gif", "-delay", 10, *photo, "-colorspace", "Gray")
        # An XMP packet and an ICC profile written as application blocks.
        xmp = os.path.join(work, "meta.xmp")
        with open(xmp, "w") as f:
            f.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                    "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator>Ann Example</dc:creator>"
                    "<dc:rights>(c) 2026 Ann Example</dc:rights></rdf:Description></rdf:RDF></x:xmpmeta>"
                    "<?xpacket end='w'?>")
        im("im-xmp.gif", "-delay", 20, grad[0], grad[1], "-profile", xmp)
        icc = os.path.join(work, "srgb.icc")
        try:
            run([IM, grad[0], icc])  # a profile of ImageMagick's own sRGB
            im("im-icc.gif", "-delay", 20, grad[0], grad[1], "-profile", icc)
        except subprocess.CalledProcessError:
            pass
    if GIFSICLE and IM:
        base = os.path.join(work, "base.gif")
        run([IM, "-delay", "10", "-loop", "0"] + flat + [base])
        for name, args in [("gifsicle-O3.gif", ["-O3"]),
                           ("gifsicle-colors16.gif", ["--colors", "16"]),
                           ("gifsicle-crop.gif", ["--crop", "20,10+100x60"]),
                           ("gifsicle-interlace.gif", ["--interlace"]),
                           ("gifsicle-comment.gif", ["--comment", "gifsicle comment"]),
                           ("gifsicle-appext.gif", ["--app-extension", "EXAMPLE1.0", "some data"]),
                           ("gifsicle-extension.gif", ["--extension", "0x7A", "unknown label data"]),
                           ("gifsicle-screen.gif", ["--logical-screen", "220x130"]),
                           ("gifsicle-loop7.gif", ["--loopcount=7"]),
                           ("gifsicle-disposal.gif", ["--disposal", "previous"]),
                           ("gifsicle-position.gif", ["--position", "30,20"])]:
            path = os.path.join(dest, name)
            try:
                run([GIFSICLE] + args + [base, "-o", path])
                made.append(path)
            except subprocess.CalledProcessError:
                pass
    try:
        from PIL import Image
        frames = [Image.open(p).convert("RGB") for p in flat]
        path = os.path.join(dest, "pillow-anim.gif")
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=[80, 120] * 4, loop=0,
                       comment=b"Pillow comment")
        made.append(path)
        path = os.path.join(dest, "pillow-optimize.gif")
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=2, optimize=True,
                       disposal=2)
        made.append(path)
        rgba = [Image.open(p).convert("RGBA") for p in alpha]
        path = os.path.join(dest, "pillow-alpha.gif")
        rgba[0].save(path, save_all=True, append_images=rgba[1:], duration=90, loop=0, disposal=2)
        made.append(path)
        path = os.path.join(dest, "pillow-still.gif")
        Image.open(photo[0]).convert("P", palette=Image.ADAPTIVE, colors=32).save(path)
        made.append(path)
    except ImportError:
        pass
    if FFMPEG:
        for name, filters in [("ffmpeg-default.gif", []),
                              ("ffmpeg-palettegen.gif",
                               ["-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"])]:
            path = os.path.join(dest, name)
            try:
                run([FFMPEG, "-y", "-framerate", "8", "-i", os.path.join(work, "photo-%02d.png")] + filters + [path])
                made.append(path)
            except subprocess.CalledProcessError:
                pass
    if GIFBUILD and GIFSICLE:
        # giflib's own writer: dump a file to its text form and build it again.
        src = os.path.join(dest, "gifsicle-colors16.gif")
        if os.path.exists(src):
            text = subprocess.run([GIFBUILD, "-d", src], check=True, capture_output=True).stdout
            out = subprocess.run([GIFBUILD], input=text, capture_output=True)
            if out.returncode == 0 and out.stdout[:3] == b"GIF":
                path = os.path.join(dest, "giflib-gifbuild.gif")
                with open(path, "wb") as f:
                    f.write(out.stdout)
                made.append(path)
    return made


def blocks(data):
    """(kind, start, end) of the blocks after the screen: 'ext', 'image' and 'trailer'."""
    pos = 13
    if data[10] & 0x80:
        pos += 3 * (2 << (data[10] & 7))
    out = []
    while pos < len(data):
        start = pos
        b = data[pos]
        pos += 1
        if b == 0x21:
            pos += 1
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
            out.append(("ext", start, pos))
        elif b == 0x2C:
            packed = data[pos + 8]
            pos += 9
            if packed & 0x80:
                pos += 3 * (2 << (packed & 7))
            pos += 1
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
            out.append(("image", start, pos))
        else:
            out.append(("trailer", start, pos))
            break
    return out


def damaged(dest, sources):
    made = []
    rng = random.Random(20)

    def write(name, data):
        path = os.path.join(dest, name)
        with open(path, "wb") as f:
            f.write(data)
        made.append(path)

    for src in sources:
        data = open(src, "rb").read()
        base = os.path.splitext(os.path.basename(src))[0]
        parts = blocks(data)
        images = [p for p in parts if p[0] == "image"]
        if len(images) < 2:
            continue
        second = images[1]
        # Cut inside the second image's descriptor, table and raster.
        for cut in sorted({second[1] + 4, second[1] + 9, second[1] + 11, second[1] + 40,
                           (second[1] + second[2]) // 2, second[2] - 2}):
            if cut < len(data):
                write("%s-cut%d.gif" % (base, cut), data[:cut])
        # A stray byte before the second image's extensions.
        first_end = images[0][2]
        write("%s-stray.gif" % base, data[:first_end] + b"\x40" + data[first_end:])
        # An extension of an unknown label.
        write("%s-unknownlabel.gif" % base, data[:first_end] + b"\x21\x3a\x03abc\x00" + data[first_end:])
        # Corrupt bytes in the middle of the second raster.
        corrupt = bytearray(data)
        for _ in range(3):
            at = rng.randrange(second[1] + 12, second[2] - 2)
            corrupt[at] = rng.randrange(256)
        write("%s-corrupt.gif" % base, bytes(corrupt))
        # The second frame cut off in the middle of the data, then the rest.
        mid = (second[1] + second[2]) // 2
        write("%s-hole.gif" % base, data[:mid] + data[second[2]:])
    # Frames of no pixels and two graphic control blocks, written by hand.
    table = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    screen = b"GIF89a" + struct.pack("<HH", 4, 4) + bytes([0x81, 0, 0]) + table
    def image(x, y, w, h, pixel):
        codes = []
        for i in range(w * h):
            if i % 2 == 0:
                codes.append(4)
            codes.append(pixel)
        codes.append(5)
        bits = nbits = 0
        out = bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                out.append(bits & 255)
                bits >>= 8
                nbits -= 8
        if nbits:
            out.append(bits)
        return b"\x2c" + struct.pack("<HHHH", x, y, w, h) + b"\x00\x02" + bytes([len(out)]) + bytes(out) + b"\x00"
    def gce(delay, disposal=0, transparent=-1):
        return b"\x21\xf9\x04" + bytes([disposal << 2 | (transparent >= 0)]) + struct.pack("<H", delay) + \
            bytes([max(transparent, 0), 0])
    loop = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    write("hand-zero-frame.gif", screen + loop + gce(20) + image(0, 0, 4, 4, 1) + gce(50) +
          b"\x2c" + struct.pack("<HHHH", 1, 1, 0, 0) + b"\x00\x02\x01\x2c\x00" + gce(20) + image(1, 1, 2, 2, 2) + b";")
    write("hand-two-gce.gif", screen + loop + gce(20, 1) + image(0, 0, 4, 4, 1) + gce(5, 1, 2) + gce(30, 2) +
          image(0, 0, 2, 2, 3) + gce(20, 1) + image(2, 2, 2, 2, 2) + b";")
    return made


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not IM:
        print("ImageMagick (convert-im6.q16) is needed for the pictures", file=sys.stderr)
        return 1
    root = sys.argv[1]
    work = os.path.join(root, "work")
    for d in ("sound", "damaged", "work"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    made = sound(os.path.join(root, "sound"), work)
    broken = damaged(os.path.join(root, "damaged"), made)
    shutil.rmtree(work)
    print("%d sound and %d damaged files in %s" % (len(made), len(broken), root))
    return 0


if __name__ == "__main__":
    sys.exit(main())
