#!/usr/bin/python3
"""Self-test of tests/web/browser.py: tiny pages served from 127.0.0.1 on a free port, opened in
headless Chromium. Run: /usr/bin/python3 tests/web/test_browser.py [-v] [TestName...]"""

import functools
import http.server
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import browser  # noqa: E402
from browser import Browser, HarnessTimeout, JSError, PageError  # noqa: E402

PAGES = {
    "log.html": """<!doctype html><title>log</title><script>
console.log("early line", 7);
console.info("info", {k: 2, s: "x"}, [1, 2]);
console.warn("a warning");
setTimeout(() => console.log("late line"), 300);
new Worker(URL.createObjectURL(new Blob(['console.log("from a worker")'],
                                        {type: "text/javascript"})));
</script>""",

    "throw.html": """<!doctype html><title>throw</title><script>
console.log("before the throw");
setTimeout(() => { throw new Error("boom from page"); }, 100);
setTimeout(() => Promise.reject(new Error("rejected promise")), 150);
</script>""",

    "error.html": """<!doctype html><title>error</title><script>
console.error("expected failure: asset missing");
setTimeout(() => console.log("done anyway"), 100);
</script>""",

    # blue everywhere, red in the top-left quarter, drawn with WebGL2 at device resolution
    "gl.html": """<!doctype html><title>gl</title>
<style>html,body{margin:0;height:100%;overflow:hidden}canvas{display:block;width:100vw;height:100vh}</style>
<canvas id=c></canvas><script>
const c = document.getElementById("c");
c.width = Math.round(innerWidth * devicePixelRatio);
c.height = Math.round(innerHeight * devicePixelRatio);
const gl = c.getContext("webgl2");
if (!gl) throw new Error("no webgl2");
gl.viewport(0, 0, c.width, c.height);
gl.clearColor(0.2, 0.6, 1.0, 1.0);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.SCISSOR_TEST);
gl.scissor(0, c.height - c.height / 4, c.width / 4, c.height / 4);
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
requestAnimationFrame(() => requestAnimationFrame(() =>
  console.log("gl ready " + c.width + "x" + c.height + " " + gl.getParameter(gl.VERSION))));
</script>""",

    "input.html": """<!doctype html><title>input</title>
<meta name=viewport content="width=device-width">
<style>html,body{margin:0;height:100%;touch-action:none}</style><input id=t style="position:absolute;left:10px;top:300px;width:100px">
<script>
const pts = l => Array.from(l, t => Math.round(t.clientX) + "," + Math.round(t.clientY)).join(";");
for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"])
  document.addEventListener(type, e => console.log(type + " n=" + e.touches.length +
    " touches=" + pts(e.touches) + " changed=" + pts(e.changedTouches)), {passive: false});
for (const type of ["mousedown", "mouseup", "click"])
  document.addEventListener(type, e => console.log(type + " " + e.clientX + "," + e.clientY +
    " button=" + e.button));
document.addEventListener("keydown", e => console.log("keydown " + JSON.stringify(e.key) +
  " " + e.code + " " + e.keyCode));
console.log("input ready maxTouchPoints=" + navigator.maxTouchPoints + " ontouchstart=" +
  ("ontouchstart" in window) + " size=" + innerWidth + "x" + innerHeight);
</script>""",

    "idb.html": """<!doctype html><title>idb</title><script>
const open = indexedDB.open("brisko-harness-test", 1);
open.onupgradeneeded = () => open.result.createObjectStore("kv");
open.onerror = () => console.error("idb open failed " + open.error);
open.onsuccess = () => {
  const db = open.result;
  const tx = db.transaction("kv", "readwrite");
  const store = tx.objectStore("kv");
  const get = store.get("count");
  let n = 0;
  get.onsuccess = () => { n = (get.result || 0) + 1; store.put(n, "count"); };
  tx.oncomplete = () => console.log("idb count=" + n);
  tx.onerror = () => console.error("idb tx failed " + tx.error);
};
</script>""",
}


# ---------------------------------------------------------------------------------------------
# A minimal PNG reader (8-bit RGB/RGBA, not interlaced: what Chromium writes)

def read_png(data):
    """Returns (width, height, channels, rows) with rows a list of bytes objects."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, ihdr = 8, [], None
    while pos < len(data):
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if ctype == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif ctype == b"IDAT":
            idat.append(body)
        elif ctype == b"IEND":
            break
    width, height, depth, color, _, _, interlace = ihdr
    if depth != 8 or color not in (2, 6) or interlace:
        raise ValueError("unsupported PNG: depth %d colour type %d interlace %d"
                         % (depth, color, interlace))
    ch = 3 if color == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * ch
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        if f == 1:
            for x in range(ch, stride):
                line[x] = (line[x] + line[x - ch]) & 255
        elif f == 2:
            for x in range(stride):
                line[x] = (line[x] + prev[x]) & 255
        elif f == 3:
            for x in range(stride):
                left = line[x - ch] if x >= ch else 0
                line[x] = (line[x] + ((left + prev[x]) >> 1)) & 255
        elif f == 4:
            for x in range(stride):
                a = line[x - ch] if x >= ch else 0
                b = prev[x]
                c = prev[x - ch] if x >= ch else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        elif f != 0:
            raise ValueError("bad PNG filter %d" % f)
        rows.append(bytes(line))
        prev = line
    return width, height, ch, rows


def pixel(png, x, y):
    width, height, ch, rows = png
    return tuple(rows[y][x * ch:x * ch + 3])


def near(rgb, want, tol=6):
    return all(abs(a - b) <= tol for a, b in zip(rgb, want))


# ---------------------------------------------------------------------------------------------

class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def setUpModule():
    global TMP, SERVER, BASE
    TMP = tempfile.TemporaryDirectory(prefix="brisko-web-test-")
    site = os.path.join(TMP.name, "site")
    os.makedirs(site)
    for name, text in PAGES.items():
        with open(os.path.join(site, name), "w") as f:
            f.write(text)
    SERVER, BASE = serve(site)


def tearDownModule():
    SERVER.shutdown()
    SERVER.server_close()
    TMP.cleanup()


def lines_like(page, prefix):
    return [m.text for m in page.messages if m.kind == "console" and m.text.startswith(prefix)]


class PageTests(unittest.TestCase):
    """Pages in one shared browser."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser(size=(800, 600))

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def test_console_is_collected_from_the_start(self):
        page = self.browser.new_page(BASE + "log.html")
        time.sleep(0.5)  # the lines are logged before anyone waits for them
        m = page.wait_console(r"early line (\d+)", timeout=10)
        self.assertEqual(m.group(1), "7")
        page.wait_console("late line", timeout=10)
        page.wait_console("from a worker", timeout=10)
        self.assertEqual(len(lines_like(page, "from a worker")), 1)
        kinds = [(m.level, m.text) for m in page.messages if m.kind == "console"]
        self.assertIn(("info", 'info {k: 2, s: "x"} [1, 2]'), kinds)
        self.assertIn(("warning", "a warning"), kinds)
        self.assertEqual(page.errors(), [])
        with self.assertRaises(HarnessTimeout):
            page.wait_console("never logged", timeout=0.5)
        mark = page.reload()
        page.wait_console("early line", timeout=10, since=mark)
        self.assertEqual(len(lines_like(page, "early line")), 2)
        page.close()

    def test_uncaught_exceptions(self):
        page = self.browser.new_page(BASE + "throw.html")
        page.wait_console("before the throw", timeout=10)
        deadline = time.monotonic() + 10
        while len(page.exceptions()) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        texts = [m.text for m in page.exceptions()]
        self.assertTrue(any("boom from page" in t for t in texts), texts)
        self.assertTrue(any("rejected promise" in t for t in texts), texts)
        self.assertEqual(page.errors(allow=["boom", "rejected"]), [])
        with self.assertRaises(PageError):
            page.wait_console("never", timeout=5, fail_on_error=True)
        page.close()

    def test_evaluate_and_timing(self):
        page = self.browser.new_page(BASE + "log.html")
        self.assertEqual(page.evaluate("1 + 2"), 3)
        self.assertEqual(page.evaluate("new Promise(r => setTimeout(() => r({a: [1, 'x']}), 50))"),
                         {"a": [1, "x"]})
        self.assertIsNone(page.evaluate("undefined"))
        with self.assertRaises(JSError) as e:
            page.evaluate("(() => { throw new Error('thrown in evaluate'); })()")
        self.assertIn("thrown in evaluate", str(e.exception))
        t = page.timing()
        self.assertGreater(t["loadEventEnd"], 0)
        self.assertEqual(t["type"], "navigate")
        self.assertEqual(page.exceptions(), [])  # evaluate's throw is not the page's
        page.close()

    def test_webgl2_pixels_and_device_scale(self):
        page = self.browser.new_page(BASE + "gl.html", viewport=(400, 300))
        m = page.wait_console(r"gl ready (\d+)x(\d+) (.*)", timeout=20, fail_on_error=True)
        self.assertEqual(m.group(1, 2), ("400", "300"))
        self.assertIn("WebGL 2.0", m.group(3))
        png = read_png(page.screenshot(os.path.join(TMP.name, "gl.png")))
        self.assertEqual(png[:2], (400, 300))
        self.assertTrue(near(pixel(png, 200, 150), (51, 153, 255)), pixel(png, 200, 150))
        self.assertTrue(near(pixel(png, 20, 20), (255, 0, 0)), pixel(png, 20, 20))
        self.assertTrue(near(pixel(png, 120, 20), (51, 153, 255)), pixel(png, 120, 20))

        page.set_viewport(400, 300, scale=2)
        mark = page.reload()
        m = page.wait_console(r"gl ready (\d+)x(\d+)", timeout=20, since=mark)
        self.assertEqual(m.group(1, 2), ("800", "600"))
        png = read_png(page.screenshot())
        self.assertEqual(png[:2], (800, 600))
        self.assertTrue(near(pixel(png, 190, 140), (255, 0, 0)), pixel(png, 190, 140))
        self.assertTrue(near(pixel(png, 210, 160), (51, 153, 255)), pixel(png, 210, 160))
        self.assertEqual(page.errors(), [])
        page.close()

    def test_touch_drag_and_two_fingers(self):
        page = self.browser.new_page(BASE + "input.html", touch=True)
        m = page.wait_console(r"input ready maxTouchPoints=(\d+) ontouchstart=(\w+)", timeout=10)
        self.assertGreater(int(m.group(1)), 0)
        self.assertEqual(m.group(2), "true")

        mark = page.mark()
        page.touch_drag((100, 100), (300, 200), steps=10)
        page.wait_console("touchend", timeout=5, since=mark)
        got = [m.text for m in page.messages[mark:] if m.text.startswith("touch")]
        self.assertEqual(got[0], "touchstart n=1 touches=100,100 changed=100,100")
        moves = [t for t in got if t.startswith("touchmove")]
        self.assertEqual(len(moves), 10)
        self.assertEqual(moves[0], "touchmove n=1 touches=120,110 changed=120,110")
        self.assertEqual(moves[-1], "touchmove n=1 touches=300,200 changed=300,200")
        self.assertEqual(got[-1], "touchend n=0 touches= changed=300,200")

        mark = page.mark()
        page.pinch((400, 300), 100, 300, steps=5)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            ends = [m for m in page.messages[mark:] if m.text.startswith("touchend n=0")]
            if ends:
                break
            time.sleep(0.05)
        got = [m.text for m in page.messages[mark:] if m.text.startswith("touch")]
        self.assertIn("touchstart n=2 touches=350,300;450,300 changed=450,300", got)
        self.assertIn("touchmove n=2 touches=250,300;550,300 changed=250,300;550,300", got)
        self.assertTrue(got[-1].startswith("touchend n=0"), got)
        self.assertEqual(page.errors(), [])
        page.close()

    def test_mouse_and_keys(self):
        page = self.browser.new_page(BASE + "input.html")
        page.wait_console("input ready", timeout=10)
        mark = page.mark()
        page.click(50, 60)
        page.wait_console("click 50,60 button=0", timeout=5, since=mark)
        page.click(70, 80, button="right")
        page.wait_console("mouseup 70,80 button=2", timeout=5, since=mark)
        page.mouse_drag((10, 10), (110, 60), steps=4)
        page.wait_console("mouseup 110,60", timeout=5, since=mark)

        page.evaluate("document.getElementById('t').focus()")
        page.type_text("Hi 5!")
        page.press("ArrowUp")
        page.press("Enter")
        page.wait_console('keydown "Enter" Enter 13', timeout=5, since=mark)
        self.assertEqual(page.evaluate("document.getElementById('t').value"), "Hi 5!")
        texts = [m.text for m in page.messages[mark:]]
        self.assertIn('keydown "H" KeyH 72', texts)
        self.assertIn('keydown " " Space 32', texts)
        self.assertIn('keydown "ArrowUp" ArrowUp 38', texts)
        self.assertEqual(page.errors(), [])
        page.close()

    def test_viewport(self):
        page = self.browser.new_page(BASE + "input.html", viewport=(320, 480), scale=3,
                                     mobile=True)
        page.wait_console("input ready .* size=320x480", timeout=10)
        self.assertEqual(page.evaluate("devicePixelRatio"), 3)
        page.set_viewport(640, 360)
        self.assertEqual(page.evaluate("[innerWidth, innerHeight]"), [640, 360])
        page.close()


class ProfileTests(unittest.TestCase):
    def test_indexeddb_survives_reload_and_restart(self):
        profile = os.path.join(TMP.name, "profile")
        with Browser(profile=profile) as b:
            page = b.new_page(BASE + "idb.html")
            page.wait_console(r"idb count=1$", timeout=15, fail_on_error=True)
            mark = page.reload()
            page.wait_console(r"idb count=2$", timeout=15, since=mark, fail_on_error=True)
            b.restart()
            page = b.new_page(BASE + "idb.html")
            page.wait_console(r"idb count=3$", timeout=15, fail_on_error=True)
        with Browser() as b:  # a fresh profile starts from scratch
            page = b.new_page(BASE + "idb.html")
            page.wait_console(r"idb count=1$", timeout=15, fail_on_error=True)


class ProcessTests(unittest.TestCase):
    def test_close_leaves_no_process(self):
        b = Browser()
        pgid, tmp = b.proc.pid, b._tmp + "/"
        self.assertTrue(browser._live_processes(pgid, tmp))
        b.close()
        self.assertEqual(browser._live_processes(pgid, tmp), [])
        self.assertFalse(os.path.exists(tmp))
        b.close()  # twice is fine

    def test_sigterm_kills_the_browser(self):
        script = ("import sys, time; sys.path.insert(0, %r); import browser\n"
                  "b = browser.Browser(); print(b.proc.pid, b._tmp, flush=True)\n"
                  "time.sleep(60)\n" % HERE)
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                 text=True)
        try:
            pgid, tmp = child.stdout.readline().split()
            pgid, tmp = int(pgid), tmp + "/"
            self.assertTrue(browser._live_processes(pgid, tmp))
            child.send_signal(signal.SIGTERM)
            self.assertEqual(child.wait(10), 128 + signal.SIGTERM)
            self.assertEqual(browser._live_processes(pgid, tmp), [])
            self.assertFalse(os.path.exists(tmp))
        finally:
            child.kill()
            child.wait()
            child.stdout.close()


class CommandLineTests(unittest.TestCase):
    def test_cli(self):
        shot = os.path.join(TMP.name, "cli.png")
        runs = {
            "ok": ["log.html", "--wait", "late line", "--timeout", "20", "--screenshot", shot,
                   "--size", "640x360", "--scale", "2"],
            "throw": ["throw.html", "--wait", "never", "--timeout", "20"],
            "error": ["error.html", "--wait", "done anyway", "--timeout", "20"],
            "allowed": ["error.html", "--wait", "done anyway", "--timeout", "20",
                        "--allow-error", "expected failure"],
            "timeout": ["log.html", "--wait", "never logged", "--timeout", "3"],
            "eval": ["gl.html", "--wait", "gl ready", "--timeout", "20", "--touch", "--quiet",
                     "--eval", "navigator.maxTouchPoints > 0 && devicePixelRatio"],
        }
        procs = {k: subprocess.Popen([sys.executable, os.path.join(HERE, "browser.py"),
                                      BASE + v[0]] + v[1:], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                 for k, v in runs.items()}
        out = {}
        for k, p in procs.items():
            try:
                o, e = p.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                o, e = p.communicate()
            out[k] = (p.returncode, o, e)

        rc, o, e = out["ok"]
        self.assertEqual(rc, 0, e)
        self.assertIn("[console.log] early line 7", o)
        self.assertIn("[console.log] late line", o)
        self.assertIn("OK:", e)
        with open(shot, "rb") as f:
            self.assertEqual(read_png(f.read())[:2], (1280, 720))

        rc, o, e = out["throw"]
        self.assertEqual(rc, 3, e)
        self.assertIn("boom from page", e)

        rc, o, e = out["error"]
        self.assertEqual(rc, 3, e)
        self.assertIn("expected failure: asset missing", e)

        rc, o, e = out["allowed"]
        self.assertEqual(rc, 0, e)
        self.assertIn("[console.error] expected failure", o)

        rc, o, e = out["timeout"]
        self.assertEqual(rc, 1, e)
        self.assertIn("timeout", e)
        self.assertIn("never logged", e)

        rc, o, e = out["eval"]
        self.assertEqual(rc, 0, e)
        self.assertEqual(o.strip(), "1")


if __name__ == "__main__":
    unittest.main()
