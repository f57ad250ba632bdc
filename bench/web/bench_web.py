#!/usr/bin/python3
"""Figures of the browser build, in headless Chromium on 127.0.0.1 (SwiftShader's WebGL2):

  web_download_bytes         every file the page needs before the menu is drawn, as served
                             (compressed), summed from the browser's own resource timings
  web_first_frame_ms         from navigation to the first drawn menu frame (median of runs)
  web_vs_native_frame_ratio  the offline course's simulation cost per frame in the browser
                             against the native build: the same scene and exact steps, the
                             autopilot playing, no drawing on either side
  web_course_fps             frames drawn a second on the course at 1280x720

usage: bench_web.py PAGE_DIR BRISKO LOBBY [--runs N] [--frames N] [--seconds S]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
from browser import Browser  # noqa: E402
from test_game import Lobby  # noqa: E402
import test_game  # noqa: E402

SIMULATED = r"Simulated (\d+) frames in ([\d.]+) ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page")
    ap.add_argument("brisko")
    ap.add_argument("lobby")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--frames", type=int, default=6000)
    ap.add_argument("--seconds", type=float, default=15)
    a = ap.parse_args()
    test_game.PAGE, test_game.LOBBY = os.path.abspath(a.page), os.path.abspath(a.lobby)
    with tempfile.TemporaryDirectory(prefix="brisko-bench-web-") as tmp:
        lobby = Lobby(os.path.join(tmp, "lobby"))
        try:
            firsts, downloads = [], []
            for _ in range(a.runs):
                with Browser() as b:  # a fresh profile: nothing cached
                    page = b.new_page(lobby.url + "/", viewport=(1280, 720))
                    page.wait_console(r"brisko: first frame", timeout=120)
                    firsts.append(page.evaluate("window.briskoFirstFrameMs"))
                    downloads.append(page.evaluate(
                        "performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
                        ".filter(e => !e.name.endsWith('/servers')).reduce((n, e) => n + e.encodedBodySize, 0)"))
            print("web_download_bytes %d (%.2f MB; goal at most 5 MB)" % (downloads[-1], downloads[-1] / 1e6))
            print("web_first_frame_ms %.0f (median of %d; runs %s; goal at most 3000)"
                  % (statistics.median(firsts), len(firsts), ", ".join("%.0f" % f for f in firsts)))

            # Alternating runs, the fastest of each side: the least disturbed by the machine.
            web, native = [], []
            for i in range(a.runs):
                with Browser() as b:
                    page = b.new_page(lobby.url + "/?headless&scene=2&autopilot&frames=%d" % a.frames)
                    m = page.wait_console(SIMULATED, timeout=600)
                    web.append(float(m.group(2)) / int(m.group(1)))
                data = os.path.join(tmp, "native%d" % i)
                os.makedirs(data)
                out = subprocess.run([a.brisko, "--headless", "--scene", "2", "--autopilot", "--frames", str(a.frames)],
                                     env=dict(os.environ, BRISKO_DATA_DIR=data), capture_output=True, text=True,
                                     timeout=600)
                m = re.search(SIMULATED, out.stdout + out.stderr)
                native.append(float(m.group(2)) / int(m.group(1)))
            print("web_vs_native_frame_ratio %.2f (fastest of %d: browser %.3f ms a frame, native %.3f; goal at most 2.0)"
                  % (min(web) / min(native), a.runs, min(web), min(native)))

            with Browser() as b:
                page = b.new_page(lobby.url + "/?scene=2&autopilot&seconds=%g" % a.seconds, viewport=(1280, 720))
                m = page.wait_console(r"Drew (\d+) frames in ([\d.]+) s", timeout=a.seconds + 120)
                print("web_course_fps %.1f (1280x720, %s frames in %.1f s, SwiftShader)"
                      % (int(m.group(1)) / float(m.group(2)), m.group(1), float(m.group(2))))
        finally:
            lobby.close()


if __name__ == "__main__":
    main()
