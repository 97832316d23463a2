#!/usr/bin/python3
"""Opens and saves GIFs with Lorvane and checks what other programs see:

    bench/resave_check.py [--cli build/cli/lorvane-cli] [--optimize] [--peers] GIF-or-DIR...

For every file, `lorvane-cli resave` must succeed and giflib must read the
result whole (DGifSlurp). For a sound file (giflib reads it whole and
`lorvane-cli info` reports no damage), the
result must also keep its logical screen, its loop count and every
extension block other than graphic control blocks, byte for byte and in
order, and headless Chromium must show it as it showed the original at every
moment. For a damaged file, Chromium must show the result as Lorvane shows
the original (`lorvane-cli render`), and Lorvane must keep at least the
frames Chromium shows of the original. With --peers, the frames that
giflib, ImageMagick, gifsicle and Pillow read of each damaged file are
listed beside Lorvane's and Chromium's.

Needs libgif (giflib) and Debian's chromium; ImageMagick, gifsicle and
python3-pil for --peers. Prints a line per file and a summary; exits 1 when
any check fails.
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium_frames  # noqa: E402
import render_digest  # noqa: E402

GIFLIB = ctypes.CDLL(ctypes.util.find_library("gif"))
GIFLIB.DGifOpenFileName.restype = ctypes.c_void_p
GIFLIB.DGifOpenFileName.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
GIFLIB.DGifSlurp.argtypes = [ctypes.c_void_p]
GIFLIB.DGifCloseFile.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]


def giflib_reads(path):
    error = ctypes.c_int(0)
    gif = GIFLIB.DGifOpenFileName(path.encode(), ctypes.byref(error))
    if not gif:
        return False
    ok = GIFLIB.DGifSlurp(gif) == 1
    GIFLIB.DGifCloseFile(gif, ctypes.byref(error))
    return ok


def extensions(data):
    """The screen, the loop count and the extension blocks other than graphic
    control and looping blocks, with the images between them as markers."""
    pos = 13
    if data[10] & 0x80:
        pos += 3 * (2 << (data[10] & 7))
    loop, found = None, []
    while pos < len(data):
        start, b = pos, data[pos]
        pos += 1
        if b == 0x21:
            label = data[pos]
            pos += 1
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
            block = data[start:pos]
            if label == 0xF9:
                continue
            if label == 0xFF and block[3:14] in (b"NETSCAPE2.0", b"ANIMEXTS1.0") and block[14] >= 3 and block[15] == 1:
                loop = block[16] | block[17] << 8
                continue
            found.append(block)
        elif b == 0x2C:
            packed = data[pos + 8]
            pos += 9 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0) + 1
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
            found.append(b"image")
        elif b == 0x3B:
            break
    return data[6:10], loop, found


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def lorvane_info(cli, path):
    """How many frames Lorvane reads of the file, and whether it finds damage."""
    frames, damaged = 0, False
    for line in run([cli, "info", path]).stdout.splitlines():
        if line.startswith("frames: "):
            frames = int(line[8:])
        damaged = damaged or line.startswith("damage: ")
    return frames, damaged


def render_digests(cli, path, folder):
    if run([cli, "render", path, folder]).returncode != 0:
        return None
    names = sorted((n for n in os.listdir(folder) if n.startswith("frame-")), key=lambda n: int(n[6:-4]))
    return [render_digest.digest(render_digest.read_png(os.path.join(folder, n))[2]) for n in names]


def chromium(path):
    results = chromium_frames.run_chromium([[os.path.basename(path), chromium_frames.b64(path)]])
    return results[0] if results else {"error": "no result"}


def peers(path):
    counts = {}
    out = run(["convert-im6.q16", path, "-format", "%n\n", "info:"])
    counts["ImageMagick"] = out.stdout.split("\n")[0] if out.stdout else "fail"
    out = run(["gifsicle", "--info", path])
    counts["gifsicle"] = str(out.stdout.count("+ image #")) + ("" if out.returncode == 0 else "!")
    out = run(["/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
               "n = 0\ntry:\n  while True:\n    im.seek(n); im.load(); n += 1\nexcept Exception:\n  pass\nprint(n)",
               path])
    counts["Pillow"] = out.stdout.strip() or "fail"
    return counts


def main():
    args = sys.argv[1:]
    cli = "build/cli/lorvane-cli"
    optimize = "--optimize" in args
    with_peers = "--peers" in args
    if "--cli" in args:
        cli = args[args.index("--cli") + 1]
        del args[args.index("--cli"):args.index("--cli") + 2]
    paths = []
    for a in (a for a in args if not a.startswith("--")):
        if os.path.isdir(a):
            paths += sorted(os.path.join(a, n) for n in os.listdir(a) if n.endswith(".gif"))
        else:
            paths.append(a)
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for index, path in enumerate(paths):
            name = os.path.basename(path)
            saved = os.path.join(work, "%d.gif" % index)
            problems, notes = [], []
            result = run([cli, "resave", path, saved] + (["--optimize"] if optimize else []))
            if result.returncode != 0:
                problems.append("resave failed: " + result.stderr.strip())
            elif not giflib_reads(saved):
                problems.append("giflib cannot read the result")
            ours, damaged = lorvane_info(cli, path)
            # Sound: giflib reads it whole and Lorvane finds nothing wrong
            # (giflib takes some corrupt rasters that browsers refuse).
            sound = giflib_reads(path) and not damaged
            if not problems and sound:
                data, out = open(path, "rb").read(), open(saved, "rb").read()
                a, b = extensions(data), extensions(out)
                if a[0] != b[0] and 0 not in (data[6] | data[7] << 8, data[8] | data[9] << 8):
                    problems.append("screen %s became %s" % (a[0].hex(), b[0].hex()))
                if a[1] != b[1]:
                    problems.append("loop %s became %s" % (a[1], b[1]))
                blocks_a = [x for x in a[2] if x != b"image"]
                blocks_b = [x for x in b[2] if x != b"image"]
                if blocks_a != blocks_b:
                    problems.append("extension blocks differ (%d against %d)" % (len(blocks_a), len(blocks_b)))
                check = run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "chromium_check.py"), path,
                             saved])
                if check.returncode != 0:
                    problems.append("Chromium: " + check.stdout.strip())
            elif not problems:
                theirs = chromium(path)
                shown = render_digests(cli, path, os.path.join(work, "r%d" % index))
                result_view = chromium(saved)
                theirs_count = len([f for f in theirs.get("frames", []) if "digest" in f])
                if ours < theirs_count:
                    problems.append("Lorvane keeps %d frames, Chromium shows %d" % (ours, theirs_count))
                digests = [f.get("digest") for f in result_view.get("frames", [])]
                if shown is not None and digests != shown:
                    problems.append("Chromium shows the result otherwise than Lorvane the original")
                notes.append("frames: Lorvane %d, Chromium %d" % (ours, theirs_count))
                if with_peers:
                    notes += ["%s %s" % kv for kv in peers(path).items()]
            failures += bool(problems)
            print("%-40s %s%s" % (name, "; ".join(problems) if problems else "ok",
                                  (" (" + ", ".join(notes) + ")") if notes else ""), flush=True)
    print("%d files, %d with problems" % (len(paths), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
