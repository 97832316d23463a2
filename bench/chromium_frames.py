#!/usr/bin/python3
"""What headless Chromium shows of each GIF: the picture's size, and for each
frame it shows its duration and a digest of its composed RGBA pixels, as
WebCodecs' ImageDecoder gives them (the decoder behind <img>). Damaged files
are read as far as Chromium reads them; partly decoded frames are marked.

    bench/chromium_frames.py [--json] GIF...

The digest is FNV-1a over the RGBA bytes, rows top first, with fully
transparent pixels counted as 0,0,0,0, so it can be compared with the
frames `lorvane-cli render` writes (bench/render_digest.py). Needs Debian's
chromium.
"""
import base64
import html
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

PAGE = """<!DOCTYPE html><html><body><script>
const files = %s;
function bytesOf(b64) {
  const s = atob(b64);
  const a = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) a[i] = s.charCodeAt(i);
  return a;
}
function digest(p) {
  let h = 0x811c9dc5;
  for (let i = 0; i < p.length; i += 4) {
    const clear = p[i + 3] === 0;
    for (let k = 0; k < 4; ++k) {
      h ^= clear ? 0 : p[i + k];
      h = Math.imul(h, 0x01000193) >>> 0;
    }
  }
  return ('00000000' + h.toString(16)).slice(-8);
}
async function look(b64) {
  const r = {frames: []};
  let decoder;
  try {
    decoder = new ImageDecoder({data: bytesOf(b64), type: 'image/gif'});
    await decoder.tracks.ready;
    try { await decoder.completed; } catch (e) { r.completed = String(e); }
    r.count = decoder.tracks.selectedTrack ? decoder.tracks.selectedTrack.frameCount : 0;
    r.repetition = decoder.tracks.selectedTrack ? decoder.tracks.selectedTrack.repetitionCount : null;
  } catch (e) {
    r.error = String(e);
    return r;
  }
  for (let i = 0; i < r.count; ++i) {
    try {
      const res = await decoder.decode({frameIndex: i, completeFramesOnly: false});
      const image = res.image;
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      r.width = image.displayWidth; r.height = image.displayHeight;
      r.frames.push({duration: (image.duration || 0) / 1000, complete: res.complete, digest: digest(pixels)});
      image.close();
    } catch (e) {
      r.frames.push({error: String(e)});
      break;
    }
  }
  return r;
}
function within(ms, promise) {
  return Promise.race([promise, new Promise(resolve => setTimeout(() => resolve({timeout: true}), ms))]);
}
(async () => {
  const results = [];
  for (const [name, b64] of files) results.push(Object.assign({name}, await within(5000, look(b64))));
  document.title = 'RESULT' + JSON.stringify(results) + 'END';
})();
</script></body></html>
"""


def b64(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


def run_page(page_html, seconds):
    """Opens the page in headless Chromium and waits (up to seconds) for it to
    put RESULT<json>END in its title; returns the JSON, or None. The title is
    read over the debugging port's HTTP listing: dumping the page would not
    wait for the page's scripts."""
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as folder:
        page = os.path.join(folder, "page.html")
        with open(page, "w") as f:
            f.write(page_html)
        port = 9300 + os.getpid() % 500
        browser = subprocess.Popen(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                    "--disable-background-networking", "--disable-component-update",
                                    "--no-first-run", "--remote-debugging-port=%d" % port,
                                    "--user-data-dir=" + folder, "file://" + page],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + seconds
            while time.time() < deadline:
                time.sleep(0.5)
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5) as reply:
                        targets = json.load(reply)
                except OSError:
                    continue
                for target in targets:
                    found = re.search(r"RESULT(\[.*\])END", target.get("title", ""), re.S)
                    if found:
                        return json.loads(html.unescape(found.group(1)))
        finally:
            browser.kill()
            browser.wait()
    return None


def run_chromium(files):
    """What Chromium shows of each [name, base64 data]; one browser for all."""
    return run_page(PAGE % json.dumps(files), 60 + 6 * len(files))


def main():
    args = sys.argv[1:]
    as_json = "--json" in args
    paths = [a for a in args if a != "--json"]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # One browser a file: a file that stalls the decoder stalls only itself.
    results = []
    for p in paths:
        one = run_chromium([[os.path.basename(p), b64(p)]])
        results += one if one else [{"name": os.path.basename(p), "error": "Chromium gave no result"}]
    if as_json:
        print(json.dumps(results, indent=1))
        return 0
    for r in results:
        if "error" in r:
            print("%-28s error: %s" % (r["name"], r["error"]))
            continue
        frames = " ".join(("%s/%g%s" % (f["digest"], f["duration"], "" if f["complete"] else "/part"))
                          if "digest" in f else "ERR(%s)" % f["error"] for f in r["frames"])
        print("%-28s %sx%s %d frames%s: %s" % (r["name"], r.get("width"), r.get("height"), r.get("count", 0),
                                                " (incomplete: %s)" % r["completed"] if "completed" in r else "",
                                                frames))
    return 0


if __name__ == "__main__":
    sys.exit(main())
