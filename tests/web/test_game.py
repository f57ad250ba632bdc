#!/usr/bin/python3
"""The browser build played in headless Chromium: the page served by brisko-lobby --web,
native game servers and clients beside it, all on 127.0.0.1.

usage: test_game.py PAGE_DIR BRISKO LOBBY [-v] [TestName...]
Every process a test starts is ended when it ends; every wait has a deadline.
"""
import http.server
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from browser import Browser  # noqa: E402
from test_browser import pixel, read_png  # noqa: E402

PAGE = BRISKO = LOBBY = None
OUT = os.environ.get("BRISKO_TEST_OUTPUT_DIR", "")
# Lines a run may log at error level without failing: the page has no icon.
ALLOWED = (r"favicon\.ico",)


def poll(check, timeout, interval=0.1):
    """check() until it returns something true, within timeout seconds; that value or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


class Program:
    """A native program in a session of its own, its output collected, ended on close."""

    def __init__(self, args, cwd=None, env=None):
        self.log_path = tempfile.mktemp(prefix="brisko-web-test-", suffix=".log")
        self.log_file = open(self.log_path, "wb")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = subprocess.Popen(args, cwd=cwd, env=full_env, stdout=self.log_file, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_log(self, regex, timeout):
        return poll(lambda: re.search(regex, self.log()), timeout)

    def signal(self, sig):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, sig)

    def close(self):
        if self.proc.poll() is None:
            self.signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.signal(signal.SIGKILL)
                self.proc.wait(10)
        if not self.log_file.closed:  # closing twice is harmless
            self.log_file.close()
            os.unlink(self.log_path)


class Lobby(Program):
    """brisko-lobby serving the page and its server list."""

    def __init__(self, data):
        super().__init__([LOBBY, "--port", "0", "--host", "127.0.0.1", "--data", data, "--web", PAGE])
        m = self.wait_log(r"listening on (http://[\d.]+:\d+)", 20)
        if not m:
            raise AssertionError("the lobby did not start:\n" + self.log())
        self.url = m.group(1)


class Documents:
    """A plain HTTP server for what a test hands the page from elsewhere (directory
    documents, input scripts); it lets any origin read them, as a real directory would."""

    def __init__(self):
        routes = self.routes = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                status, body = routes.get(self.path.split("?")[0], (404, b"not found"))
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def put(self, path, body, status=200):
        self.routes[path] = (status, body.encode() if isinstance(body, str) else body)
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class HostileServer:
    """A WebSocket server that answers every connection with one bad frame: text where the
    game speaks binary, or a binary frame over the game's size limit."""

    def __init__(self, frame):
        import asyncio
        import websockets
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()

        async def handler(ws, path=None):
            await ws.send(frame)
            try:
                await asyncio.wait_for(ws.wait_closed(), 30)
            except asyncio.TimeoutError:
                pass

        async def start():
            self.server = await websockets.serve(handler, "127.0.0.1", 0, max_size=None)
            self.port = self.server.sockets[0].getsockname()[1]
            ready.set()

        self.thread = threading.Thread(target=lambda: (self.loop.run_until_complete(start()), self.loop.run_forever()),
                                       daemon=True)
        self.thread.start()
        if not ready.wait(10):
            raise AssertionError("the hostile server did not start")

    def close(self):
        async def stop():
            self.server.close()
            await self.server.wait_closed()
        import asyncio
        asyncio.run_coroutine_threadsafe(stop(), self.loop).result(10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)


def refused_port():
    """A port on 127.0.0.1 that nothing listens on."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def state_line(page, since=0, timeout=30):
    m = page.wait_console(r"^brisko-state: (.*)$", timeout=timeout, since=since)
    return json.loads(m.group(1))


def state_now(page, timeout=10):
    """The page's state at this moment, without ending its run."""
    mark = page.mark()
    page.evaluate("Module._brisko_dump_state()")
    return state_line(page, since=mark, timeout=timeout)


def distance(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def player_named(state, name):
    for p in state.get("net", {}).get("players", []):
        if p["name"] == name:
            return p
    return None


class GameTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="brisko-web-")
        self.closers = []
        self.lobby = self.keep(Lobby(os.path.join(self.tmp.name, "lobby")))

    def tearDown(self):
        for c in reversed(self.closers):
            try:
                c.close()
            except Exception as e:  # an ending that fails must not hide the test's own result
                print("closing %r: %s" % (c, e), file=sys.stderr)
        self.tmp.cleanup()

    def keep(self, thing):
        self.closers.append(thing)
        return thing

    def browser(self, **kw):
        kw.setdefault("profile", os.path.join(self.tmp.name, "profile"))
        return self.keep(Browser(**kw))

    def assertNoErrors(self, page, allow=()):
        errors = page.errors(allow=ALLOWED + tuple(allow))
        self.assertEqual([], [str(e) for e in errors])

    def save_shot(self, png, name):
        if OUT:
            os.makedirs(OUT, exist_ok=True)
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(png)

    def test_the_page_loads_and_draws_the_menu(self):
        page = self.browser().new_page(self.lobby.url + "/", viewport=(1280, 720))
        page.wait_console(r"brisko: first frame", timeout=60)
        page.wait_console(r"RefreshServerList receive", timeout=20)
        time.sleep(0.5)  # a few frames more than the first
        png = page.screenshot()
        self.save_shot(png, "web-menu.png")
        image = read_png(png)
        self.assertEqual(image[:2], (1280, 720))
        colours = {pixel(image, x, y) for y in range(0, 720, 24) for x in range(0, 1280, 32)}
        self.assertGreater(len(colours), 40, "the menu is drawn, not a blank canvas")
        self.assertEqual(page.evaluate("document.getElementById('loading').style.display"), "none")
        state = state_now(page)
        self.assertEqual(state["scene"]["index"], 0)
        self.assertIn("menu", state)
        self.assertEqual(state["language"], "en", "this browser speaks English")
        self.assertNoErrors(page)

    def test_a_first_start_takes_the_browsers_language(self):
        page = self.browser().new_page(None)
        # A browser set to Russian.
        page.call("Emulation.setUserAgentOverride", {"userAgent": page.evaluate("navigator.userAgent"),
                                                     "acceptLanguage": "ru-RU,ru"})
        page.goto(self.lobby.url + "/?frames=30&dump-state")
        self.assertEqual(state_line(page, timeout=60)["language"], "ru")

    def test_the_autopilot_wins_and_the_coins_survive_a_reload(self):
        # A small window keeps the software renderer's frames cheap; the frames are exact
        # steps, run as fast as the browser allows.
        browser = self.browser(size=(480, 270))
        page = browser.new_page(self.lobby.url + "/?scene=2&autopilot&dump-state&frames=30000")
        state = state_line(page, timeout=400)
        self.assertTrue(state["won"], json.dumps(state)[:2000])
        self.assertGreater(state["coins"], 0, "the checkpoints and the finish paid")
        page.wait_console(r"the run ended with code 0", timeout=20)
        # Saved in the browser: once the last write-through is in, the next start has the coins.
        page.wait_for("!Module.briskoStorageBusy", timeout=20)
        mark = page.goto(self.lobby.url + "/?frames=5&dump-state")
        again = state_line(page, since=mark, timeout=60)
        self.assertEqual(again["coins"], state["coins"])
        self.assertNoErrors(page)

    def test_a_browser_and_a_native_client_play_together(self):
        server = self.keep(Program([BRISKO, "--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "120"],
                                   env={"BRISKO_DATA_DIR": os.path.join(self.tmp.name, "server")}))
        m = server.wait_log(r"listening on 127\.0\.0\.1:(\d+)", 30)
        self.assertTrue(m, server.log())
        port = m.group(1)
        native_dir = os.path.join(self.tmp.name, "native")
        os.makedirs(native_dir)
        with open(os.path.join(native_dir, "prefs.json"), "w") as f:
            json.dump({"save": json.dumps({"USER_NAME_KEY": "Nadia"})}, f)
        state_file = os.path.join(native_dir, "state.json")
        with open(os.path.join(native_dir, "walk.json"), "w") as f:
            json.dump([{"t": 4.0, "key": "w", "down": True}, {"t": 5.0, "key": "w", "down": False}], f)
        native = self.keep(Program([BRISKO, "--headless", "--connect", "127.0.0.1:" + port, "--seconds", "100",
                                    "--input-script", "walk.json", "--dump-state", state_file], cwd=native_dir,
                                   env={"BRISKO_DATA_DIR": native_dir}))

        def native_state():
            try:
                os.unlink(state_file)
            except FileNotFoundError:
                pass
            native.signal(signal.SIGUSR1)
            if not poll(lambda: os.path.exists(state_file), 5, 0.05):
                return None
            with open(state_file) as f:
                return json.load(f)

        page = self.browser().new_page(self.lobby.url + "/?connect=ws://127.0.0.1:" + port)
        page.wait_console(r"Connected to 127\.0\.0\.1", timeout=60)
        self.assertTrue(native.wait_log(r"Connected to", 30), native.log())

        # The browser's player walks, then both stand.
        page.wait_console(r"first frame", timeout=30)
        page.evaluate("document.getElementById('canvas').focus()")
        page.key_down("w")
        time.sleep(1.0)
        page.key_up("w")

        def both_still():
            own, other = state_now(page), native_state()
            if not own or not other or "player" not in own or "player" not in other:
                return None
            me = next((p for p in own["net"]["players"] if p["isLocal"]), None)
            if not me or player_named(own, "Nadia") is None or player_named(other, me["name"]) is None:
                return None
            if me["moving"] or player_named(other, me["name"])["moving"] or player_named(own, "Nadia")["moving"]:
                return None
            if other["time"] < 6.0 or not own["player"]["grounded"] or not other["player"]["grounded"]:
                return None  # the native player's walk is over and both stand on the ground
            return own, other, me["name"]

        seen = poll(both_still, 60, 0.5)
        self.assertIsNotNone(seen, "the two players never stood in each other's view:\n" + native.log()[-3000:])
        own, other, browser_name = seen
        # Each shows the other where the other says it is.
        self.assertLess(distance(player_named(other, browser_name)["position"], own["player"]["position"]), 0.5)
        self.assertLess(distance(player_named(own, "Nadia")["position"], other["player"]["position"]), 0.5,
                        json.dumps([own["net"], own["time"], other["net"], other["player"], other["time"]]))
        self.assertGreater(distance(own["player"]["position"], other["player"]["position"]), 0.5,
                           "they stand apart, so the check above is not met by chance")

        # A chat line typed in the browser reaches the native player.
        page.press("Enter")
        time.sleep(0.3)
        page.type_text("hello from the browser")
        time.sleep(0.2)
        page.press("Enter")
        heard = poll(lambda: next((line for line in (native_state() or {}).get("chat", [])
                                   if line["text"] == "hello from the browser"), None), 20, 0.5)
        self.assertIsNotNone(heard, native.log()[-2000:])
        self.assertEqual(heard["name"], browser_name)
        self.assertNoErrors(page)

    def test_advertisements_and_the_sign_in_go_through_the_page_portal(self):
        page = self.browser().new_page(self.lobby.url + "/?scene=2", viewport=(1280, 720))
        page.wait_console(r"first frame", timeout=60)
        page.evaluate("BriskoPortal.watchSeconds = 1")
        shown = "getComputedStyle(document.getElementById('portal-ad')).display === 'flex'"

        def offer_and_watch():
            # "More money" on the course opens the coin offer; its button starts the advertisement.
            page.click(1017, 634)
            time.sleep(0.8)
            page.click(639, 318)
            page.wait_for(shown, timeout=20)

        time.sleep(1.0)
        # Closed before its end: nothing.
        page.evaluate("BriskoPortal.watchSeconds = 30")
        offer_and_watch()
        closing = page.mark()
        page.evaluate("document.getElementById('portal-ad-close').click()")
        page.wait_for("!(" + shown + ")", timeout=5)
        page.wait_console(r"HandleAdDismissed", timeout=10, since=closing)
        time.sleep(0.5)
        self.assertEqual(state_now(page)["coins"], 0)
        # Watched to its end: the rewarded advertisement pays 50 coins (and the offer then
        # waits a minute before the next).
        page.evaluate("BriskoPortal.watchSeconds = 1")
        offer_and_watch()
        page.wait_for("!(" + shown + ")", timeout=20)
        self.assertTrue(poll(lambda: state_now(page)["coins"] == 50, 10, 0.3), state_now(page)["coins"])

        # The menu's sign-in asks the portal, and the portal's yes reaches the game.
        mark = page.goto(self.lobby.url + "/")
        page.wait_console(r"first frame", timeout=60, since=mark)
        time.sleep(1.0)
        page.click(1100, 136)  # "Authorization"
        page.wait_for("getComputedStyle(document.getElementById('portal-signin')).display === 'flex'", timeout=30)
        page.evaluate("document.getElementById('portal-signin-yes').click()")
        page.wait_console(r"Authorize Suxess", timeout=20, since=mark)
        self.assertNoErrors(page)

    def test_a_browser_that_refuses_storage_plays_without_saving_and_says_so(self):
        page = self.browser().new_page(None, viewport=(1280, 720))
        # A private window's storage, as some browsers give it: none at all.
        page.call("Page.enable", {})
        page.call("Page.addScriptToEvaluateOnNewDocument",
                  {"source": "Object.defineProperty(window, 'indexedDB', {get() { throw new Error('storage is off'); }})"})
        page.goto(self.lobby.url + "/?scene=2")
        page.wait_console(r"first frame", timeout=60)
        page.wait_console(r"Progress cannot be kept: the browser refuses to keep data for this page \(storage is off\)",
                          timeout=20)
        time.sleep(0.5)
        png = page.screenshot()
        self.save_shot(png, "web-no-storage.png")
        image = read_png(png)
        # The notice along the top, in its red.
        self.assertTrue(any(pixel(image, x, 20)[0] > 110 and pixel(image, x, 20)[1] < 40 for x in range(200, 1080, 40)))
        state = state_now(page)
        self.assertEqual(state["scene"]["index"], 2, "the course plays on")
        self.assertNoErrors(page, allow=(r"Progress cannot be kept", r"Progress not saved"))

    def test_a_browser_player_is_back_after_a_server_restart(self):
        port = str(refused_port())
        data = {"BRISKO_DATA_DIR": os.path.join(self.tmp.name, "server")}
        args = [BRISKO, "--server", "--port", port, "--bind", "127.0.0.1", "--seconds", "120"]
        server = self.keep(Program(args, env=data))
        self.assertTrue(server.wait_log(r"listening on", 30), server.log())
        page = self.browser().new_page(self.lobby.url + "/?connect=ws://127.0.0.1:" + port)
        page.wait_console(r"Connected to 127\.0\.0\.1", timeout=60)
        self.assertTrue(poll(lambda: state_now(page)["net"]["playerCount"] == 1, 20, 0.3))
        server.close()
        lost = page.wait_console(r"lost the server", timeout=20)
        self.assertTrue(lost)
        server = self.keep(Program(args, env=data))
        self.assertTrue(server.wait_log(r"listening on", 30), server.log())
        page.wait_console(r"back on the server", timeout=30)
        state = poll(lambda: (lambda s: s if s["net"]["playerCount"] == 1 and "player" in s else None)(state_now(page)),
                     20, 0.3)
        self.assertIsNotNone(state, "the player is in the course again")
        self.assertEqual(state["scene"]["name"], "BriskoLevelObstacleCourseNetwork")
        self.assertNoErrors(page, allow=(r"WebSocket connection", r"Lost the server"))

    def test_a_touch_drag_walks_with_the_stick(self):
        page = self.browser().new_page(self.lobby.url + "/?scene=2", touch=True, viewport=(1280, 720))
        page.wait_console(r"first frame", timeout=60)
        time.sleep(2.0)  # the character lands on the start
        before = state_now(page)
        self.assertTrue(before["scheme"]["touch"], "a touch device gets the touch controls")
        # The left thumb comes down and pushes up: the stick appears under it and walks.
        page.touch_start([(220, 520)])
        for i in range(1, 11):
            page.touch_move([(220, 520 - 9 * i)])
            time.sleep(0.03)
        time.sleep(0.3)  # a short walk: the start platform ends a few units on
        during = state_now(page)
        self.save_shot(page.screenshot(), "web-touch.png")
        page.touch_end()
        # Forward, along the course (+z), not sideways.
        walked = [b - a for a, b in zip(before["player"]["position"], during["player"]["position"])]
        self.assertGreater(walked[2], 1.0, json.dumps([before["player"], during["player"]]))
        self.assertLess(abs(walked[0]), 0.5 * walked[2], json.dumps(walked))
        self.assertFalse(during["isDead"])
        self.assertNoErrors(page)

    def test_a_server_sending_bad_frames_is_dropped_and_the_game_goes_on(self):
        cases = {"text": ("a text frame", "InvalidData"), "huge": (b"\0" * (300 * 1024), "MessageTooLarge")}
        browser = self.browser()
        for name, (frame, error) in cases.items():
            with self.subTest(name):
                server = self.keep(HostileServer(frame))
                page = browser.new_page(self.lobby.url + "/?connect=ws://127.0.0.1:%d" % server.port)
                page.wait_console(r"client closed: %s" % error, timeout=30)
                time.sleep(0.5)
                self.assertIn("scene", state_now(page), "the game still runs")
                self.assertNoErrors(page, allow=(r"Lost the server",))
                page.close()

    def test_a_refusing_server_and_a_garbage_directory_end_on_the_error_panel(self):
        docs = self.keep(Documents())
        script = docs.put("/press.json", json.dumps([{"t": 1.0, "press": "PlayOnline"}]))
        cases = {
            "refused": json.dumps([{"name": "A", "addr": "127.0.0.1", "port": str(refused_port())}]),
            "garbage": "<html>this is not a server list",
        }
        browser = self.browser()
        for name, body in cases.items():
            with self.subTest(name):
                directory = docs.put("/%s/servers" % name, body)
                page = browser.new_page(self.lobby.url + "/?seconds=8&dump-state&directory=%s&input-script=%s"
                                        % (directory, script))
                state = state_line(page, timeout=60)
                self.assertEqual(state["scene"]["index"], 0)
                self.assertTrue(state["menu"]["failed"], json.dumps(state["menu"]))
                self.assertFalse(state["menu"]["waiting"])
                page.wait_console(r"the run ended with code 0", timeout=20)
                self.assertNoErrors(page, allow=(r"WebSocket connection", r"127\.0\.0\.1:\d+/?$"))
                page.close()


if __name__ == "__main__":
    PAGE, BRISKO, LOBBY = (os.path.abspath(p) for p in sys.argv[1:4])
    for path in (os.path.join(PAGE, "index.html"), BRISKO, LOBBY):
        if not os.path.exists(path):
            sys.exit("test_game.py: %s is missing (./test builds the browser version and the programs)" % path)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
