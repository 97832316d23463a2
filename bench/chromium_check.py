#!/usr/bin/python3
"""Whether headless Chromium shows two GIFs alike at every moment: each frame
of the first, composed as the browser composes it (WebCodecs ImageDecoder),
against the frame of the second that is on screen at the same time. Meant for
an animation and its optimised copy, such as the files optimize_bench leaves:

    bench/chromium_check.py ORIGINAL.gif OPTIMISED.gif [ORIGINAL.gif OPTIMISED.gif ...]

Needs Debian's chromium. Prints one line per pair and exits 1 when any pair
differs (or Chromium cannot decode one).
"""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium_frames  # noqa: E402

PAGE = """<!DOCTYPE html><html><body><pre id="out">running</pre><script>
const pairs = %s;
function bytesOf(b64) {
  const s = atob(b64);
  const a = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) a[i] = s.charCodeAt(i);
  return a;
}
async function frames(b64) {
  const decoder = new ImageDecoder({data: bytesOf(b64), type: 'image/gif'});
  await decoder.tracks.ready;
  await decoder.completed;
  const count = decoder.tracks.selectedTrack.frameCount;
  const out = [];
  let start = 0;
  for (let i = 0; i < count; ++i) {
    const {image} = await decoder.decode({frameIndex: i});
    const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const duration = image.duration || 0;
    out.push({start, duration, pixels});
    start += duration;
    image.close();
  }
  return out;
}
function same(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}
(async () => {
  const results = [];
  for (const [name, original, optimised] of pairs) {
    try {
      const a = await frames(original), b = await frames(optimised);
      let bad = -1, j = 0;
      for (let i = 0; i < a.length && bad < 0; ++i) {
        while (j + 1 < b.length && b[j + 1].start <= a[i].start) ++j;
        if (!same(a[i].pixels, b[j].pixels)) bad = i;
      }
      const total = f => f.length ? f[f.length - 1].start + f[f.length - 1].duration : 0;
      if (bad < 0 && total(a) !== total(b)) bad = a.length;
      results.push({name, frames: [a.length, b.length], bad});
    } catch (e) {
      results.push({name, error: String(e)});
    }
  }
  document.title = 'RESULT' + JSON.stringify(results) + 'END';
})();
</script></body></html>
"""


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pairs = []
    for k in range(0, len(args), 2):
        blobs = [base64.b64encode(open(path, "rb").read()).decode() for path in args[k:k + 2]]
        pairs.append([os.path.basename(args[k + 1])] + blobs)
    results = chromium_frames.run_page(PAGE % json.dumps(pairs), 1800)
    if results is None:
        print("Chromium gave no result")
        return 1
    failed = False
    for r in results:
        if "error" in r:
            failed = True
            print("%-28s error: %s" % (r["name"], r["error"]))
        elif r["bad"] >= 0:
            failed = True
            print("%-28s differs at frame %d (%d frames against %d)" % (r["name"], r["bad"], *r["frames"]))
        else:
            print("%-28s same at every moment (%d frames against %d)" % (r["name"], *r["frames"]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
