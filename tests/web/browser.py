#!/usr/bin/python3
"""Drive headless Chromium over the DevTools protocol, for the browser build's tests.

Run with /usr/bin/python3 (Debian's python, which sees Debian's python3-websockets 10.4).
Standard library plus websockets' asyncio client only; the asyncio part runs on a background
thread and everything here is called synchronously.

    with Browser() as browser:
        page = browser.new_page("http://127.0.0.1:8000/", touch=True, viewport=(800, 600))
        match = page.wait_console(r"ready in (\\d+) ms", timeout=60)
        page.touch_drag((100, 100), (300, 200), steps=10)
        page.screenshot("out.png")
        assert not page.errors()

As a command (see docs/web-tests.md):

    browser.py URL --wait REGEX --timeout 60 --screenshot out.png [--touch] [--size 1280x720]
               [--scale 2] [--profile DIR] [--print-console] [--allow-error REGEX] ...
"""

import argparse
import asyncio
import atexit
import base64
import concurrent.futures
import ctypes
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

try:
    import websockets
except ImportError:  # pragma: no cover - depends on the machine
    sys.stderr.write("browser.py: needs Debian's python3-websockets; run it with /usr/bin/python3 "
                     "(apt-get install python3-websockets)\n")
    raise

__all__ = ["Browser", "Page", "Message", "BrowserError", "HarnessTimeout", "JSError", "PageError",
           "chromium_args", "main"]


class BrowserError(Exception):
    """The browser could not be started, died, or refused a protocol command."""


class HarnessTimeout(BrowserError, TimeoutError):
    """A wait ran past its deadline."""


class JSError(BrowserError):
    """evaluate()'d script threw; .details holds the protocol's exceptionDetails."""

    def __init__(self, text, details=None):
        super().__init__(text)
        self.details = details or {}


class PageError(BrowserError):
    """The page threw an uncaught exception, logged an error or crashed while we waited."""


# ---------------------------------------------------------------------------------------------
# Process handling: every browser runs in its own process group, which is killed on close, at
# exit, on SIGTERM/SIGHUP, and (through PR_SET_PDEATHSIG) when the thread that started it dies.

_live = set()
_live_lock = threading.Lock()
_handlers_installed = False
try:
    _libc = ctypes.CDLL(None, use_errno=True)
except OSError:  # pragma: no cover
    _libc = None


def _preexec():
    if _libc is not None:
        _libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def _kill_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def _live_processes(pgid, marker):
    """Pids (not zombies) in process group pgid, or whose command line contains marker."""
    found = []
    mark = marker.encode() if marker else None
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[0] in ("Z", "X"):
                continue
            if int(fields[2]) == pgid:
                found.append(int(d))
            elif mark:
                with open("/proc/%s/cmdline" % d, "rb") as f:
                    if mark in f.read():
                        found.append(int(d))
        except (OSError, IndexError, ValueError):
            pass
    return found


def _kill_all_now():
    with _live_lock:
        browsers = list(_live)
    for b in browsers:
        b._kill_hard()


def _on_signal(signum, frame):
    _kill_all_now()
    raise SystemExit(128 + signum)


def _install_handlers():
    global _handlers_installed
    if _handlers_installed:
        return
    _handlers_installed = True
    atexit.register(_kill_all_now)
    if threading.current_thread() is threading.main_thread():
        for sig in (signal.SIGTERM, signal.SIGHUP):
            if signal.getsignal(sig) in (signal.SIG_DFL, None):
                signal.signal(sig, _on_signal)


_TMP_PREFIX = "brisko-chromium-"


def _sweep_leftovers():
    """Remove temporary directories of harness processes that died without cleaning up
    (SIGKILL): each holds an "owner" file with the pid that made it."""
    base = tempfile.gettempdir()
    try:
        names = os.listdir(base)
    except OSError:
        return
    for name in names:
        if not name.startswith(_TMP_PREFIX):
            continue
        path = os.path.join(base, name)
        try:
            with open(os.path.join(path, "owner")) as f:
                pid = int(f.read())
            os.kill(pid, 0)
            continue  # still running (or the pid was reused: leave it)
        except ProcessLookupError:
            pass
        except (OSError, ValueError):
            continue
        if not _live_processes(-1, path + "/"):
            shutil.rmtree(path, ignore_errors=True)


def find_chromium():
    """$BRISKO_CHROMIUM, else chromium (or chromium-browser, google-chrome) on PATH."""
    env = os.environ.get("BRISKO_CHROMIUM")
    if env:
        return env
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise BrowserError("no chromium found: apt-get install chromium, or set BRISKO_CHROMIUM")


def chromium_args(profile, size=(1280, 720), extra=()):
    """The command line flags the harness starts Chromium with (without the executable)."""
    args = [
        "--headless=new",
        "--use-angle=swiftshader", "--enable-unsafe-swiftshader",  # WebGL2 in software
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run", "--no-default-browser-check", "--disable-default-apps",
        "--disable-quic", "--disable-extensions", "--mute-audio",
        "--autoplay-policy=no-user-gesture-required",
        "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows", "--disable-client-side-phishing-detection",
        "--disable-crash-reporter", "--disable-breakpad", "--password-store=basic",
        "--disable-features=Translate,MediaRouter,OptimizationHints",
        "--window-size=%d,%d" % tuple(size),
        "--remote-debugging-port=0",
        "--user-data-dir=" + profile,
    ]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to run sandboxed as root
    args.extend(extra)
    args.append("about:blank")
    return args


# ---------------------------------------------------------------------------------------------
# The protocol connection: one WebSocket to the browser endpoint, pages as flattened sessions.

class _Connection:
    def __init__(self, url, on_event, on_close, timeout):
        self._on_event = on_event
        self._on_close = on_close
        self._ids = itertools.count(1)
        self._pending = {}
        self.closed = False
        self.loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self.loop.run_forever, name="cdp", daemon=True)
        self._thread.start()
        try:
            self._run(self._connect(url, timeout), timeout + 2)
        except BaseException:
            self.stop()
            raise

    def _run(self, coro, timeout):
        fut = asyncio.run_coroutine_threadsafe(coro, self.loop)
        try:
            return fut.result(timeout)
        except (TimeoutError, concurrent.futures.TimeoutError, asyncio.TimeoutError):
            fut.cancel()
            raise

    async def _connect(self, url, timeout):
        self.ws = await websockets.connect(url, max_size=None, ping_interval=None,
                                           open_timeout=timeout, close_timeout=2)
        self._reader = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            async for raw in self.ws:
                msg = json.loads(raw)
                if "id" in msg:
                    fut = self._pending.pop(msg["id"], None)
                    if fut is not None and not fut.done():
                        fut.set_result(msg)
                elif "method" in msg:
                    try:
                        self._on_event(msg.get("sessionId"), msg["method"], msg.get("params", {}))
                    except Exception:  # a bug in a handler must not stop the reader
                        traceback.print_exc()
        except websockets.ConnectionClosed:
            pass
        except Exception:
            traceback.print_exc()
        finally:
            self.closed = True
            for fut in self._pending.values():
                if not fut.done():
                    fut.set_exception(BrowserError("the browser closed the connection"))
            self._pending.clear()
            self._on_close()

    async def send(self, method, params=None, session=None):
        if self.closed:
            raise BrowserError("%s: the browser connection is closed" % method)
        i = next(self._ids)
        msg = {"id": i, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        fut = self.loop.create_future()
        self._pending[i] = fut
        try:
            await self.ws.send(json.dumps(msg))
            return await fut
        finally:
            self._pending.pop(i, None)

    def call(self, method, params=None, session=None, timeout=30.0):
        """Send a command and wait for its reply; returns the result dict."""
        try:
            msg = self._run(asyncio.wait_for(self.send(method, params, session), timeout),
                            timeout + 1)
        except (TimeoutError, concurrent.futures.TimeoutError, asyncio.TimeoutError):
            raise HarnessTimeout("%s got no reply within %.1f s" % (method, timeout)) from None
        if "error" in msg:
            err = msg["error"]
            raise BrowserError("%s failed: %s %s" % (method, err.get("message"),
                                                     err.get("data", "")))
        return msg.get("result", {})

    def post(self, method, params=None, session=None):
        """Send from the loop thread (event handlers) without waiting for the reply."""
        async def go():
            try:
                await self.send(method, params, session)
            except BrowserError:
                pass
        asyncio.ensure_future(go())

    def stop(self):
        if self.loop.is_running():
            async def shut():
                ws = getattr(self, "ws", None)
                if ws is not None:
                    try:
                        await asyncio.wait_for(ws.close(), 2)
                    except Exception:
                        pass
            try:
                self._run(shut(), 4)
            except Exception:
                pass
            self.loop.call_soon_threadsafe(self.loop.stop)
            self._thread.join(5)
        if not self._thread.is_alive() and not self.loop.is_closed():
            self.loop.close()


# ---------------------------------------------------------------------------------------------

class Message:
    """One thing the page said: kind is "console" (console.* calls), "exception" (uncaught,
    including unhandled rejections) or "log" (Log.entryAdded: network failures, interventions).
    level is the console type (log, info, warning, error, debug, assert, ...) or the log level;
    "exception" messages have level "error"."""

    __slots__ = ("kind", "level", "text", "url", "line", "time", "source")

    def __init__(self, kind, level, text, url="", line=None, source=""):
        self.kind, self.level, self.text = kind, level, text
        self.url, self.line, self.source = url, line, source
        self.time = time.monotonic()

    @property
    def is_error(self):
        if self.kind == "exception":
            return True
        if self.kind == "console":
            return self.level in ("error", "assert")
        if self.level != "error":
            return False
        return not self.url.endswith("/favicon.ico")  # Chromium asks for one on its own

    def __str__(self):
        tag = {"console": "console.%s", "exception": "%s", "log": "log.%s"}[self.kind]
        return "[%s] %s" % (tag % (self.level if self.kind != "exception" else "exception"),
                            self.text)

    __repr__ = __str__


def _remote_to_text(obj):
    if "value" in obj:
        v = obj["value"]
        return v if isinstance(v, str) else json.dumps(v)
    if obj.get("type") == "undefined":
        return "undefined"
    if "unserializableValue" in obj:
        return obj["unserializableValue"]
    pv = obj.get("preview")
    if pv and pv.get("properties") is not None and obj.get("subtype") not in ("error", "node"):
        def one(p):
            v = p.get("value", p.get("type", ""))
            if p.get("type") == "string":
                v = json.dumps(v)
            return v if pv.get("subtype") == "array" else "%s: %s" % (p.get("name"), v)
        items = [one(p) for p in pv["properties"]] + (["..."] if pv.get("overflow") else [])
        if pv.get("subtype") == "array":
            return "[%s]" % ", ".join(items)
        return "{%s}" % ", ".join(items)
    return obj.get("description", obj.get("type", "?"))


def _exception_text(d):
    exc = d.get("exception") or {}
    text = exc.get("description") or _remote_to_text(exc) if exc else ""
    head = d.get("text", "Uncaught")
    if not text:
        text = head
    elif head:
        text = "%s %s" % (head, text)
    where = d.get("url", "")
    if where and where not in text:
        text += " (%s:%s)" % (where, d.get("lineNumber", 0) + 1)
    return text


_KEYS = {  # key: (code, keyCode, text)
    "Enter": ("Enter", 13, "\r"), "Tab": ("Tab", 9, None), "Escape": ("Escape", 27, None),
    "Backspace": ("Backspace", 8, None), "Delete": ("Delete", 46, None),
    "Insert": ("Insert", 45, None), " ": ("Space", 32, " "), "Space": ("Space", 32, " "),
    "ArrowLeft": ("ArrowLeft", 37, None), "ArrowUp": ("ArrowUp", 38, None),
    "ArrowRight": ("ArrowRight", 39, None), "ArrowDown": ("ArrowDown", 40, None),
    "Home": ("Home", 36, None), "End": ("End", 35, None), "PageUp": ("PageUp", 33, None),
    "PageDown": ("PageDown", 34, None), "Shift": ("ShiftLeft", 16, None),
    "Control": ("ControlLeft", 17, None), "Alt": ("AltLeft", 18, None),
    "Meta": ("MetaLeft", 91, None),
}
_KEYS.update({"F%d" % i: ("F%d" % i, 111 + i, None) for i in range(1, 13)})
_PUNCT = {"-": ("Minus", 189), "=": ("Equal", 187), "[": ("BracketLeft", 219),
          "]": ("BracketRight", 221), "\\": ("Backslash", 220), ";": ("Semicolon", 186),
          "'": ("Quote", 222), ",": ("Comma", 188), ".": ("Period", 190), "/": ("Slash", 191),
          "`": ("Backquote", 192)}
MOD_ALT, MOD_CTRL, MOD_META, MOD_SHIFT = 1, 2, 4, 8
_BUTTONS = {"none": 0, "left": 1, "right": 2, "middle": 4}


def _key_info(key):
    """(key, code, keyCode, text) for a key name ("Enter", "ArrowUp", "F5") or one character."""
    if key in _KEYS:
        code, kc, text = _KEYS[key]
        return (" " if key == "Space" else key), code, kc, text
    if len(key) != 1:
        raise ValueError("unknown key %r" % key)
    if key.isascii() and key.isalpha():
        return key, "Key" + key.upper(), ord(key.upper()), key
    if key.isdigit() and key.isascii():
        return key, "Digit" + key, ord(key), key
    if key in _PUNCT:
        code, kc = _PUNCT[key]
        return key, code, kc, key
    return key, "", 0, key


class Page:
    """One tab. Created by Browser.new_page(); collects every message from before its first
    navigation. Coordinates are CSS pixels from the viewport's top left."""

    def __init__(self, browser, target_id, session):
        self.browser = browser
        self.target_id = target_id
        self.session = session
        self.messages = []       # every Message, in order
        self.on_message = None   # optional callback(Message), called on the protocol thread
        self.crashed = False
        self._events = []        # (method, params) of every event of this page's sessions
        self._cond = threading.Condition()
        self._touch_ids = {}

    # -- plumbing ----------------------------------------------------------------------------

    def call(self, method, params=None, timeout=30.0):
        """Send any DevTools protocol command to this page's session."""
        return self.browser._conn.call(method, params, self.session, timeout)

    def _add(self, msg):
        with self._cond:
            self.messages.append(msg)
            self._cond.notify_all()
        cb = self.on_message
        if cb is not None:
            try:
                cb(msg)
            except Exception:
                traceback.print_exc()

    def _on_event(self, method, p):
        if method == "Runtime.consoleAPICalled":
            text = " ".join(_remote_to_text(a) for a in p.get("args", []))
            frames = (p.get("stackTrace") or {}).get("callFrames") or [{}]
            self._add(Message("console", p.get("type", "log"), text, frames[0].get("url", ""),
                              frames[0].get("lineNumber")))
        elif method == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            self._add(Message("exception", "error", _exception_text(d), d.get("url", ""),
                              d.get("lineNumber")))
        elif method == "Log.entryAdded":
            e = p.get("entry", {})
            if e.get("source") == "worker":
                return self._record(method, p)  # the worker's own session reports it already
            text = e.get("text", "")
            if e.get("url") and e["url"] not in text:
                text += " (%s)" % e["url"]
            self._add(Message("log", e.get("level", "info"), text, e.get("url", ""),
                              e.get("lineNumber"), e.get("source", "")))
        elif method in ("Inspector.targetCrashed",):
            self.crashed = True
            self._add(Message("exception", "error", "the page crashed (Inspector.targetCrashed)"))
        self._record(method, p)

    def _record(self, method, p):
        with self._cond:
            self._events.append((method, p))
            self._cond.notify_all()

    def _wake(self):
        with self._cond:
            self._cond.notify_all()

    def _check_alive(self):
        if self.browser._conn is None or self.browser._conn.closed:
            proc = self.browser.proc
            how = ("exited with %s" % proc.returncode if proc is not None and
                   proc.poll() is not None else "exited or closed")
            raise BrowserError("the browser is gone (%s)%s" % (how, self.browser._log_hint()))

    def event_mark(self):
        with self._cond:
            return len(self._events)

    def mark(self):
        """Index of the next message: pass it as since= to wait for later messages only."""
        with self._cond:
            return len(self.messages)

    def wait_event(self, method, timeout=30.0, since=0, predicate=None):
        """Wait for a protocol event of this page (e.g. "Page.loadEventFired"); returns its
        params. Events from before the call count unless since= (from event_mark()) says."""
        deadline = time.monotonic() + timeout
        i = since
        with self._cond:
            while True:
                while i < len(self._events):
                    m, p = self._events[i]
                    i += 1
                    if m == method and (predicate is None or predicate(p)):
                        return p
                self._check_alive()
                left = deadline - time.monotonic()
                if left <= 0:
                    raise HarnessTimeout("no %s within %.1f s" % (method, timeout))
                self._cond.wait(min(left, 0.5))

    # -- messages ----------------------------------------------------------------------------

    def console_lines(self, since=0):
        with self._cond:
            return [str(m) for m in self.messages[since:]]

    def errors(self, allow=(), since=0):
        """Uncaught exceptions, console.error/assert calls and error-level log entries, less
        those whose text matches one of the allow regexes."""
        allow = [re.compile(a) for a in allow]
        with self._cond:
            msgs = list(self.messages[since:])
        return [m for m in msgs if m.is_error and not any(a.search(m.text) for a in allow)]

    def exceptions(self, since=0):
        with self._cond:
            return [m for m in self.messages[since:] if m.kind == "exception"]

    def wait_console(self, regex, timeout=30.0, since=0, kinds=("console",),
                     fail_on_error=False, allow_errors=()):
        """Wait until a message's text matches regex (re.search) and return the re.Match
        (match.string is the whole text). Messages logged before the call count (since=0).
        fail_on_error=True raises PageError at the first error (see errors()) instead of
        waiting on; a crash always raises. Raises HarnessTimeout at the deadline."""
        rx = re.compile(regex)
        deadline = time.monotonic() + timeout
        i = since
        with self._cond:
            while True:
                while i < len(self.messages):
                    m = self.messages[i]
                    i += 1
                    if m.kind in kinds:
                        found = rx.search(m.text)
                        if found:
                            return found
                if fail_on_error:
                    errs = self.errors(allow_errors, since)
                    if errs:
                        raise PageError("page error while waiting for /%s/: %s"
                                        % (regex, errs[0]))
                if self.crashed:
                    raise PageError("the page crashed while waiting for /%s/" % regex)
                self._check_alive()
                left = deadline - time.monotonic()
                if left <= 0:
                    tail = [str(m) for m in self.messages[max(since, len(self.messages) - 5):]]
                    raise HarnessTimeout("/%s/ did not appear within %.1f s (%d messages%s)"
                                         % (regex, timeout, len(self.messages) - since,
                                            "; last: " + " | ".join(tail) if tail else ""))
                self._cond.wait(min(left, 0.5))

    # -- navigation --------------------------------------------------------------------------

    def _wait_load(self, mark, timeout):
        self.wait_event("Page.loadEventFired", timeout, since=mark)

    def goto(self, url, wait=True, timeout=30.0):
        """Navigate; with wait, return after the load event. Returns mark() from before."""
        mark, emark = self.mark(), self.event_mark()
        r = self.call("Page.navigate", {"url": url}, timeout)
        if r.get("errorText"):
            raise BrowserError("navigation to %s failed: %s" % (url, r["errorText"]))
        if wait:
            self._wait_load(emark, timeout)
        return mark

    def reload(self, ignore_cache=False, wait=True, timeout=30.0):
        """Reload; with wait, return after the load event. Returns mark() from before."""
        mark, emark = self.mark(), self.event_mark()
        self.call("Page.reload", {"ignoreCache": ignore_cache}, timeout)
        if wait:
            self._wait_load(emark, timeout)
        return mark

    def url(self):
        return self.evaluate("location.href")

    # -- script ------------------------------------------------------------------------------

    def evaluate(self, js, await_promise=True, timeout=30.0, user_gesture=True):
        """Evaluate an expression in the page; returns its value as JSON-decoded Python (a
        promise is awaited). Raises JSError if it throws."""
        r = self.call("Runtime.evaluate", {
            "expression": js, "awaitPromise": await_promise, "returnByValue": True,
            "userGesture": user_gesture, "timeout": int(timeout * 1000)}, timeout + 1)
        if "exceptionDetails" in r:
            raise JSError("evaluate threw: " + _exception_text(r["exceptionDetails"]),
                          r["exceptionDetails"])
        res = r.get("result", {})
        if "value" in res:
            return res["value"]
        if "unserializableValue" in res:
            return float(res["unserializableValue"].replace("Infinity", "inf"))
        return None

    def wait_for(self, js, timeout=30.0, interval=0.1):
        """Poll a JS expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            v = self.evaluate(js, timeout=max(1.0, deadline - time.monotonic()))
            if v:
                return v
            if time.monotonic() >= deadline:
                raise HarnessTimeout("%r stayed falsy for %.1f s" % (js, timeout))
            time.sleep(interval)

    def timing(self):
        """The navigation timing entry (PerformanceNavigationTiming.toJSON(), milliseconds
        since navigation start) plus "first-paint"/"first-contentful-paint" when present."""
        return self.evaluate("""(() => {
            const n = performance.getEntriesByType('navigation')[0];
            const r = n ? n.toJSON() : {};
            for (const p of performance.getEntriesByType('paint')) r[p.name] = p.startTime;
            r.now = performance.now();
            return r; })()""")

    # -- output ------------------------------------------------------------------------------

    def screenshot(self, path=None, timeout=30.0):
        """PNG of the viewport (device pixels); written to path if given, returned as bytes."""
        r = self.call("Page.captureScreenshot", {"format": "png"}, timeout)
        data = base64.b64decode(r["data"])
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return data

    # -- emulation ---------------------------------------------------------------------------

    def set_viewport(self, width, height, scale=1.0, mobile=False):
        """Emulation.setDeviceMetricsOverride: CSS size and device pixel ratio."""
        self.call("Emulation.setDeviceMetricsOverride", {
            "width": int(width), "height": int(height), "deviceScaleFactor": float(scale),
            "mobile": bool(mobile)})

    def clear_viewport(self):
        self.call("Emulation.clearDeviceMetricsOverride")

    def set_touch(self, enabled=True, max_points=5, mouse_as_touch=False):
        """Touch emulation (navigator.maxTouchPoints, 'ontouchstart' in window and touch media
        queries; set it before navigating for pages that test for touch at load).
        mouse_as_touch also turns mouse events into touch events."""
        self.call("Emulation.setTouchEmulationEnabled",
                  {"enabled": enabled, "maxTouchPoints": max_points})
        self.call("Emulation.setEmitTouchEventsForMouse",
                  {"enabled": bool(enabled and mouse_as_touch), "configuration": "mobile"})

    # -- touch -------------------------------------------------------------------------------

    @staticmethod
    def _points(points):
        out = []
        for n, p in enumerate(points):
            x, y = p[0], p[1]
            pid = p[2] if len(p) > 2 else n
            out.append({"x": float(x), "y": float(y), "id": pid, "radiusX": 1, "radiusY": 1,
                        "force": 1})
        return out

    def touch(self, type_, points=()):
        """Input.dispatchTouchEvent: type_ is touchStart, touchMove, touchEnd or touchCancel;
        points are the fingers down after the event, each (x, y) or (x, y, id); ids default to
        the list position. Pressing/moving/lifting is worked out by Chromium from the change."""
        self.call("Input.dispatchTouchEvent", {"type": type_, "touchPoints": self._points(points)})

    def touch_start(self, points):
        self.touch("touchStart", points)

    def touch_move(self, points):
        self.touch("touchMove", points)

    def touch_end(self, points=()):
        """Lift fingers: with no points all of them; else points are the ones still down."""
        self.touch("touchEnd", points)

    def tap(self, x, y):
        self.touch_start([(x, y)])
        self.touch_end()

    def touch_gesture(self, paths, steps=10, duration=0.0):
        """Several fingers moving together: paths is a list of ((x0, y0), (x1, y1)), one per
        finger. Puts them down at the starts, moves in `steps` equal steps (spread over
        `duration` seconds), lifts them at the ends."""
        def at(t):
            return [(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, n)
                    for n, (a, b) in enumerate(paths)]
        self.touch_start(at(0.0))
        for s in range(1, steps + 1):
            if duration:
                time.sleep(duration / steps)
            self.touch_move(at(s / steps))
        self.touch_end()

    def touch_drag(self, start, end, steps=10, duration=0.0):
        """One finger from start to end in `steps` moves."""
        self.touch_gesture([(start, end)], steps, duration)

    def pinch(self, center, from_dist, to_dist, steps=10, duration=0.0):
        """Two fingers on a horizontal line through center, from_dist apart to to_dist apart."""
        cx, cy = center
        self.touch_gesture([((cx - from_dist / 2, cy), (cx - to_dist / 2, cy)),
                            ((cx + from_dist / 2, cy), (cx + to_dist / 2, cy))], steps, duration)

    # -- mouse -------------------------------------------------------------------------------

    def _mouse(self, type_, x, y, button="none", buttons=0, count=0, modifiers=0, **extra):
        p = {"type": type_, "x": float(x), "y": float(y), "button": button, "buttons": buttons,
             "clickCount": count, "modifiers": modifiers}
        p.update(extra)
        self.call("Input.dispatchMouseEvent", p)

    def mouse_move(self, x, y, buttons=0, modifiers=0):
        """buttons: bitmask of buttons held (1 left, 2 right, 4 middle)."""
        self._mouse("mouseMoved", x, y, buttons=buttons, modifiers=modifiers)

    def mouse_down(self, x, y, button="left", count=1, modifiers=0):
        self._mouse("mousePressed", x, y, button, _BUTTONS[button], count, modifiers)

    def mouse_up(self, x, y, button="left", count=1, modifiers=0):
        self._mouse("mouseReleased", x, y, button, 0, count, modifiers)

    def click(self, x, y, button="left", count=1, modifiers=0):
        self.mouse_move(x, y)
        for c in range(1, count + 1):
            self.mouse_down(x, y, button, c, modifiers)
            self.mouse_up(x, y, button, c, modifiers)

    def mouse_drag(self, start, end, steps=10, button="left", duration=0.0):
        self.mouse_move(*start)
        self.mouse_down(*start, button=button)
        for s in range(1, steps + 1):
            if duration:
                time.sleep(duration / steps)
            t = s / steps
            self.mouse_move(start[0] + (end[0] - start[0]) * t,
                            start[1] + (end[1] - start[1]) * t, buttons=_BUTTONS[button])
        self.mouse_up(*end, button=button)

    def wheel(self, x, y, dx=0.0, dy=0.0):
        self._mouse("mouseWheel", x, y, deltaX=float(dx), deltaY=float(dy))

    # -- keyboard ----------------------------------------------------------------------------

    def key_down(self, key, modifiers=0):
        """key: a DOM key name ("Enter", "ArrowUp", "F5", "Shift") or one character.
        modifiers: bitmask MOD_ALT 1, MOD_CTRL 2, MOD_META 4, MOD_SHIFT 8."""
        k, code, kc, text = _key_info(key)
        p = {"type": "keyDown" if text else "rawKeyDown", "key": k, "code": code,
             "windowsVirtualKeyCode": kc, "nativeVirtualKeyCode": kc, "modifiers": modifiers}
        if text and not modifiers & (MOD_CTRL | MOD_ALT | MOD_META):
            p["text"] = p["unmodifiedText"] = text
        self.call("Input.dispatchKeyEvent", p)

    def key_up(self, key, modifiers=0):
        k, code, kc, _ = _key_info(key)
        self.call("Input.dispatchKeyEvent", {
            "type": "keyUp", "key": k, "code": code, "windowsVirtualKeyCode": kc,
            "nativeVirtualKeyCode": kc, "modifiers": modifiers})

    def press(self, key, modifiers=0, hold=0.0):
        """keydown (+ keypress/input for text keys), optionally held `hold` seconds, keyup."""
        self.key_down(key, modifiers)
        if hold:
            time.sleep(hold)
        self.key_up(key, modifiers)

    def type_text(self, text, delay=0.0):
        """Press a key per character (newline presses Enter)."""
        for ch in text:
            self.press("Enter" if ch == "\n" else ch)
            if delay:
                time.sleep(delay)

    def insert_text(self, text):
        """Input.insertText: text as an IME would commit it, no key events."""
        self.call("Input.insertText", {"text": text})

    def close(self):
        try:
            self.browser._conn.call("Target.closeTarget", {"targetId": self.target_id},
                                    timeout=5)
        except BrowserError:
            pass


# ---------------------------------------------------------------------------------------------

class Browser:
    """A headless Chromium. profile=None uses a fresh temporary profile removed on close; a
    directory is created if missing and kept (IndexedDB, caches) across restart() and runs.
    Always close() it or use `with`: the process group is killed then (and at exit)."""

    def __init__(self, profile=None, chromium=None, size=(1280, 720), args=(),
                 start_timeout=30.0):
        self.chromium = chromium or find_chromium()
        self.size = tuple(size)
        self.extra_args = list(args)
        self.start_timeout = start_timeout
        self.keep_profile = profile is not None
        self._profile_arg = profile
        self.proc = None
        self._conn = None
        self._pages = {}      # session id -> Page (workers and iframes map to their page)
        self._spare = None    # the initial about:blank tab, used by the first new_page()
        self._tmp = None
        self.port = None
        self.version = None
        _install_handlers()
        self.start()

    # -- lifecycle ---------------------------------------------------------------------------

    def start(self):
        if self.proc is not None:
            raise BrowserError("already running")
        _sweep_leftovers()
        self._tmp = tempfile.mkdtemp(prefix=_TMP_PREFIX)
        with open(os.path.join(self._tmp, "owner"), "w") as f:
            f.write("%d\n" % os.getpid())
        env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                         ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
            d = os.path.join(self._tmp, sub)
            os.makedirs(d, mode=0o700)
            env[var] = d
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if self.keep_profile:
            self.profile = os.path.abspath(self._profile_arg)
            os.makedirs(self.profile, exist_ok=True)
        else:
            self.profile = os.path.join(self._tmp, "profile")
            os.makedirs(self.profile)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        try:
            os.unlink(port_file)  # a stale one from an earlier run would point elsewhere
        except FileNotFoundError:
            pass
        self.log_path = os.path.join(self._tmp, "chromium.log")
        cmd = [self.chromium] + chromium_args(self.profile, self.size, self.extra_args)
        self.command = cmd
        try:
            with open(self.log_path, "wb") as log:
                self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log,
                                             stderr=log, env=env, cwd=self._tmp,
                                             start_new_session=True, preexec_fn=_preexec)
        except OSError as e:
            shutil.rmtree(self._tmp, ignore_errors=True)
            self._tmp = None
            raise BrowserError("cannot run %s: %s" % (self.chromium, e)) from None
        with _live_lock:
            _live.add(self)
        try:
            ws_url = self._read_port(port_file)
            self._conn = _Connection(ws_url, self._dispatch, self._closed, self.start_timeout)
            self.version = self._conn.call("Browser.getVersion").get("product")
            for t in self._conn.call("Target.getTargets")["targetInfos"]:
                if t["type"] == "page":
                    self._spare = t["targetId"]
                    break
        except BaseException:
            self.close()
            raise

    def _read_port(self, port_file):
        deadline = time.monotonic() + self.start_timeout
        while True:
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[0].strip().isdigit() and lines[1].strip():
                    self.port = int(lines[0])
                    return "ws://127.0.0.1:%d%s" % (self.port, lines[1].strip())
            except FileNotFoundError:
                pass
            if self.proc.poll() is not None:
                raise BrowserError("chromium exited with %s before it listened%s"
                                   % (self.proc.returncode, self._log_hint()))
            if time.monotonic() > deadline:
                raise HarnessTimeout("chromium wrote no DevToolsActivePort within %.0f s%s"
                                     % (self.start_timeout, self._log_hint()))
            time.sleep(0.05)

    def log_tail(self, lines=20):
        """The last lines Chromium wrote to its stdout/stderr."""
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace").splitlines()[-lines:]
        except (OSError, AttributeError, TypeError):
            return []

    def _log_hint(self):
        tail = self.log_tail(10)
        return ("; chromium's output ends:\n  " + "\n  ".join(tail)) if tail else ""

    def _closed(self):
        for page in list(self._pages.values()):
            page._wake()

    def _dispatch(self, session, method, params):
        page = self._pages.get(session)
        if page is None:
            return
        if method == "Target.attachedToTarget":
            # a worker or out-of-process iframe of this page: collect its messages too
            child = params["sessionId"]
            self._pages[child] = page
            self._conn.post("Runtime.enable", {}, child)
            if params.get("targetInfo", {}).get("type") in ("iframe", "page"):
                self._conn.post("Log.enable", {}, child)
                self._conn.post("Target.setAutoAttach", {
                    "autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True}, child)
            self._conn.post("Runtime.runIfWaitingForDebugger", {}, child)
        elif method == "Target.detachedFromTarget":
            self._pages.pop(params.get("sessionId"), None)
        page._on_event(method, params)

    def new_page(self, url=None, touch=False, viewport=None, scale=1.0, mobile=False,
                 wait=True, timeout=30.0):
        """A tab that records messages from the start, then (if url) navigates to url.
        touch: enable touch emulation first; viewport: (width, height) device metrics with
        `scale` as device pixel ratio. With wait, returns after the load event."""
        if self._spare is not None:
            target, self._spare = self._spare, None
        else:
            target = self._conn.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self._conn.call("Target.attachToTarget",
                                  {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        self._pages[session] = page
        for m in ("Page.enable", "Runtime.enable", "Log.enable", "Inspector.enable"):
            page.call(m)
        page.call("Target.setAutoAttach",
                  {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True})
        page.call("Page.setLifecycleEventsEnabled", {"enabled": True})
        if viewport:
            page.set_viewport(viewport[0], viewport[1], scale, mobile)
        if touch:
            page.set_touch(True)
        if url:
            page.goto(url, wait=wait, timeout=timeout)
        return page

    open = new_page

    @property
    def pages(self):
        seen = []
        for p in self._pages.values():
            if p not in seen:
                seen.append(p)
        return seen

    def restart(self):
        """Close (gracefully, so the profile is flushed) and start again with the same profile.
        Earlier Page objects are dead; open new ones."""
        if not self.keep_profile:
            raise BrowserError("restart() without a kept profile would lose everything: "
                               "pass profile=DIR")
        self.close()
        self.start()

    @property
    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def close(self, timeout=10.0):
        """Ask Chromium to quit (Browser.close, which flushes the profile), wait, then kill
        the whole process group. Safe to call twice."""
        proc = self.proc
        if proc is None:
            return
        deadline = time.monotonic() + timeout
        conn, self._conn = self._conn, None
        if conn is not None:
            if not conn.closed and proc.poll() is None:
                try:
                    conn.call("Browser.close", timeout=min(3.0, timeout / 2))
                except BrowserError:
                    pass
            conn.stop()
        try:
            proc.wait(max(0.1, deadline - time.monotonic() - 2))
        except subprocess.TimeoutExpired:
            _kill_group(proc.pid, signal.SIGTERM)
            try:
                proc.wait(2)
            except subprocess.TimeoutExpired:
                pass
        self._kill_hard()
        for page in list(self._pages.values()):
            page._wake()
        self._pages.clear()
        self._spare = None

    def _kill_hard(self):
        """SIGKILL the process group and Chromium's crash handler, which starts its own
        session but names our temporary directory (also what exit and signal handlers do)."""
        proc = self.proc
        if proc is None:
            return
        _kill_group(proc.pid, signal.SIGKILL)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + 3
        while True:  # helpers can outlive the main process for a moment
            left = _live_processes(proc.pid, self._tmp and self._tmp + "/")
            if not left or time.monotonic() > deadline:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            time.sleep(0.02)
        self.proc = None
        with _live_lock:
            _live.discard(self)
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)
            self._tmp = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            if self.proc is not None:
                self._kill_hard()
        except Exception:
            pass


# ---------------------------------------------------------------------------------------------
# Command line

def _size(text):
    m = re.fullmatch(r"(\d+)[xX,](\d+)", text)
    if not m:
        raise argparse.ArgumentTypeError("expected WIDTHxHEIGHT, e.g. 1280x720")
    return int(m.group(1)), int(m.group(2))


EXIT_OK, EXIT_TIMEOUT, EXIT_USAGE, EXIT_PAGE_ERROR, EXIT_HARNESS = 0, 1, 2, 3, 4


def main(argv=None):
    ap = argparse.ArgumentParser(
        prog="browser.py", description="Open URL in headless Chromium, wait for a console line, "
        "fail on uncaught exceptions and console errors.",
        epilog="exit status: 0 ok, 1 timeout (--wait never matched), 2 usage, 3 page error "
        "(uncaught exception, console error, crash), 4 browser/harness failure")
    ap.add_argument("url")
    ap.add_argument("--wait", metavar="REGEX", help="wait until a console message matches")
    ap.add_argument("--timeout", type=float, default=60.0,
                    help="seconds for loading and --wait together (default 60)")
    ap.add_argument("--settle", type=float, default=0.0, metavar="S",
                    help="after the load/match, keep watching for errors S seconds more")
    ap.add_argument("--screenshot", metavar="PNG", help="save the viewport as PNG at the end "
                    "(also on failure)")
    ap.add_argument("--touch", action="store_true", help="emulate a touch screen")
    ap.add_argument("--size", type=_size, default=(1280, 720), metavar="WxH",
                    help="window and viewport size in CSS pixels (default 1280x720)")
    ap.add_argument("--scale", type=float, default=1.0, metavar="DPR",
                    help="device pixel ratio (default 1)")
    ap.add_argument("--mobile", action="store_true", help="emulate a mobile viewport")
    ap.add_argument("--profile", metavar="DIR", help="profile directory to use and keep "
                    "(default: a fresh temporary one)")
    ap.add_argument("--print-console", action="store_true",
                    help="print messages as they arrive (else all of them at the end)")
    ap.add_argument("--quiet", action="store_true", help="print no messages, only the verdict")
    ap.add_argument("--allow-error", action="append", default=[], metavar="REGEX",
                    help="an error message matching REGEX does not fail the run (repeatable)")
    ap.add_argument("--eval", action="append", default=[], metavar="JS",
                    help="at the end, evaluate JS and print the result as JSON (repeatable)")
    ap.add_argument("--timing", action="store_true", help="print navigation timing as JSON")
    ap.add_argument("--chromium", metavar="PATH", help="browser executable "
                    "(default $BRISKO_CHROMIUM or chromium on PATH)")
    ap.add_argument("--arg", action="append", default=[], metavar="FLAG",
                    help="extra Chromium flag (repeatable), e.g. --arg=--enable-logging")
    a = ap.parse_args(argv)

    def say(text):
        sys.stderr.write("browser.py: %s\n" % text)
        sys.stderr.flush()

    t0 = time.monotonic()
    deadline = t0 + a.timeout
    browser = page = None
    rc = EXIT_OK
    try:
        browser = Browser(profile=a.profile, chromium=a.chromium, size=a.size, args=a.arg,
                          start_timeout=min(30.0, a.timeout))
        page = browser.new_page(touch=a.touch, viewport=a.size, scale=a.scale, mobile=a.mobile)
        if a.print_console and not a.quiet:
            def live(m):
                sys.stdout.write(str(m) + "\n")
                sys.stdout.flush()
            page.on_message = live
        page.goto(a.url, wait=not a.wait, timeout=max(1.0, deadline - time.monotonic()))
        verdict = "loaded %s" % a.url
        if a.wait:
            m = page.wait_console(a.wait, timeout=max(0.0, deadline - time.monotonic()),
                                  fail_on_error=True, allow_errors=a.allow_error)
            verdict = "/%s/ matched %r" % (a.wait, m.string)
        if a.settle:
            time.sleep(a.settle)
        errs = page.errors(a.allow_error)
        if errs:
            raise PageError("%d error message(s); first: %s" % (len(errs), errs[0]))
        for js in a.eval:
            print(json.dumps(page.evaluate(js, timeout=max(1.0, deadline - time.monotonic()))))
        if a.timing:
            print(json.dumps(page.timing(), indent=1, sort_keys=True))
        say("OK: %s after %.1f s" % (verdict, time.monotonic() - t0))
    except HarnessTimeout as e:
        rc = EXIT_TIMEOUT
        say("FAIL (timeout after %.1f s): %s" % (time.monotonic() - t0, e))
    except PageError as e:
        rc = EXIT_PAGE_ERROR
        say("FAIL (page error): %s" % e)
    except (BrowserError, OSError) as e:
        rc = EXIT_HARNESS
        say("FAIL (browser): %s" % e)
    except KeyboardInterrupt:
        rc = 130
    finally:
        if page is not None:
            if a.screenshot:
                try:
                    page.screenshot(a.screenshot, timeout=10)
                except BrowserError as e:
                    say("could not save screenshot: %s" % e)
            if not a.print_console and not a.quiet:
                for line in page.console_lines():
                    print(line)
            if rc != EXIT_OK:
                errs = page.errors(a.allow_error)
                for m in errs[:10]:
                    say("  error: %s" % m)
                if len(errs) > 10:
                    say("  ... %d more errors" % (len(errs) - 10))
        if browser is not None:
            browser.close()
    sys.stdout.flush()
    return rc


if __name__ == "__main__":
    sys.exit(main())
