"""What the browser tests share: a static file server on loopback, headless Chromium driven through
chromedriver, the page's state, its console, the canvas's picture, and pictures compared with a
tolerance.

The server serves one folder as any static host would, and lets a test lay files over it (a
recording next to index.html) without touching the built site."""

import base64
import contextlib
import functools
import http.server
import io
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from PIL import Image, ImageChops

import recording
from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = os.environ.get("PIPSPIRE_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("PIPSPIRE_CHROMEDRIVER", "/usr/bin/chromedriver")

# SwiftShader is the software WebGL that exists everywhere; the networking switches keep a closed
# machine from stalling on connections the browser would make by itself.
CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--disable-quic", "--hide-scrollbars", "--mute-audio",
    # Audio and timers would otherwise wait for a person's gesture or a visible tab.
    "--autoplay-policy=no-user-gesture-required", "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
]


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream"}

    def __init__(self, *args, server_state, **kwargs):
        self.state = server_state
        super().__init__(*args, directory=server_state.root, **kwargs)

    def translate_path(self, path):
        local = super().translate_path(path)
        relative = os.path.relpath(local, self.state.root)
        overlaid = os.path.join(self.state.overlay, relative)
        return overlaid if os.path.exists(overlaid) else local

    def send_head(self):
        with self.state.lock:
            self.state.requests.append(self.path.split("?")[0])
        return super().send_head()

    def end_headers(self):
        # Every load is a fresh one: a reload must fetch what the test laid out since.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class Server:
    """A static server on 127.0.0.1 and a free port, serving root with overlay's files on top."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.overlay = tempfile.mkdtemp(prefix="pipspire-web-overlay-")
        self.requests = []
        self.lock = threading.Lock()
        handler = functools.partial(_Handler, server_state=self)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def put(self, relative, data):
        """Serves data (bytes) at relative from now on, over any file of the site."""
        path = os.path.join(self.overlay, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        shutil.rmtree(self.overlay, ignore_errors=True)


class Browser:
    """Headless Chromium with a fresh profile, its viewport exactly width x height CSS pixels at one
    device pixel each, so a canvas that fills the page has the desktop window's pixels. flags are
    Chromium's switches beyond the usual ones."""

    def __init__(self, width, height, flags=()):
        self.profile = tempfile.mkdtemp(prefix="pipspire-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + list(flags) + ["--user-data-dir=" + self.profile]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        # Uncaught exceptions and rejected promises reach chromedriver's log too, but only as text;
        # keeping them in the page as well lets a failure message quote them whole.
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__pipspireErrors = [];
            addEventListener('error', e => __pipspireErrors.push(String(e.message || e)));
            addEventListener('unhandledrejection', e => __pipspireErrors.push('unhandled rejection: ' + e.reason));
        """})
        self.console = []

    def open(self, url):
        """Loads url; the console starts afresh with it."""
        self.read_console()
        self.console = []
        self.driver.get(url)

    def reload(self):
        self.read_console()
        self.console = []
        self.driver.refresh()

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def body_state(self):
        return self.run("return document.body ? document.body.getAttribute('data-state') : null")

    def wait_for(self, condition, timeout, what):
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda d: condition())
        except TimeoutException:
            raise AssertionError(f"waited {timeout} s for {what}; console:\n" + self.log())

    def wait_for_state(self, state, timeout):
        """Waits until <body data-state> is state; a program that ends first fails the wait."""
        def reached():
            now = self.body_state()
            if now == "ended" and state != "ended":
                raise AssertionError(f"the program ended with status {self.run('return document.body.dataset.status')}"
                                     f" before {state!r}; log:\n" + self.log())
            return now == state
        self.wait_for(reached, timeout, f"data-state {state!r} (it is {self.body_state()!r})")

    def exit_status(self, timeout):
        """Waits for the program to end and returns its exit status (<body data-status>)."""
        self.wait_for_state("ended", timeout)
        return int(self.run("return document.body.dataset.status"))

    def read_console(self):
        """Every console line since the last call, kept in self.console too, as 'LEVEL text'."""
        lines = [f"{entry['level']} {entry['message']}" for entry in self.driver.get_log("browser")]
        self.console += lines
        return lines

    def saw(self, text):
        """Whether a console line so far holds text."""
        self.read_console()
        return any(text in line for line in self.console)

    def log(self):
        """Everything the page wrote to its console so far, one line each."""
        self.read_console()
        return "\n".join(self.console)

    def console_errors(self):
        """The console's errors, the engine's own (its log lines beginning with "ERROR"), and the
        GL errors WebGL reports as warnings ("WebGL: INVALID_ENUM: ...")."""
        self.read_console()
        # The browser asks every site for an icon by itself; a page without one is not in error.
        errors = [line for line in self.console
                  if (line.startswith("SEVERE") and "/favicon.ico " not in line)
                  or re.search(r'^\S+ \S+ \d+:\d+ "\s*ERROR', line) or "WebGL: INVALID" in line]
        return errors + (self.run("return window.__pipspireErrors || []") or [])

    def stored_keys(self, database):
        """The keys of the first object store of an IndexedDB database (Emscripten's IDBFS keeps
        one entry per file, keyed by its path)."""
        return self.run("""
            return new Promise(done => {
                const request = indexedDB.open(arguments[0]);
                request.onerror = () => done([]);
                request.onsuccess = () => {
                    const db = request.result;
                    if (!db.objectStoreNames.length) return done([]);
                    const keys = db.transaction(db.objectStoreNames[0]).objectStore(db.objectStoreNames[0]).getAllKeys();
                    keys.onsuccess = () => done(keys.result.map(String));
                };
            });""", database)

    def assert_no_errors(self):
        errors = self.console_errors()
        if errors:
            raise AssertionError(f"{len(errors)} errors in the console:\n" + "\n".join(errors))

    def screenshot(self, selector="canvas"):
        """The picture of an element as the page shows it, one image pixel per CSS pixel."""
        rect = self.run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                        "return [r.left, r.top, r.width, r.height];", selector)
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": rect[0], "y": rect[1], "width": rect[2], "height": rect[3], "scale": 1}})
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")

    def element_origin(self, selector="canvas"):
        return self.run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                        "return [r.left, r.top];", selector)

    def mouse(self, kind, x, y, button="left"):
        """A real input event at page pixel (x, y): kind is mousePressed, mouseReleased or mouseMoved."""
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": button if kind != "mouseMoved" else "none",
            "buttons": 0 if kind != "mousePressed" else (1 if button == "left" else 2), "clickCount": 1})

    def click(self, x, y, button="left"):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button)
        self.mouse("mouseReleased", x, y, button)

    def key(self, key, code, key_code):
        """A key pressed and released as the keyboard sends it (key 'a', code 'KeyA', keyCode 65)."""
        for kind in ("keyDown", "keyUp"):
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                "nativeVirtualKeyCode": key_code, **({"text": key} if kind == "keyDown" and len(key) == 1 else {})})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


@contextlib.contextmanager
def session(root, width, height, flags=()):
    server = Server(root)
    try:
        browser = Browser(width, height, flags)
        try:
            yield server, browser
        finally:
            browser.close()
    finally:
        server.close()


# Pictures.

class Difference:
    """How two pictures of the same size differ: the largest difference of one colour channel, and
    how many pixels differ by more than the tolerance in any channel."""

    def __init__(self, a, b, channel_tolerance):
        if a.size != b.size:
            raise AssertionError(f"pictures of different sizes: {a.size} and {b.size}")
        self.diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
        self.max_channel = max(high for _, high in self.diff.getextrema())
        # A pixel is off when any of its channels is: the largest channel, thresholded.
        channels = self.diff.split()
        largest = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2])
        self.off_mask = largest.point(lambda v: 255 if v > channel_tolerance else 0)
        self.off_pixels = self.off_mask.histogram()[255]
        self.pixels = a.size[0] * a.size[1]
        self.channel_tolerance = channel_tolerance

    def fraction(self):
        return self.off_pixels / self.pixels

    def save(self, path):
        """The off pixels in white over a dimmed copy of the difference, to see where they lie."""
        picture = Image.merge("RGB", [ImageChops.lighter(c, self.off_mask) for c in self.diff.split()])
        picture.save(path)

    def __str__(self):
        return (f"{self.off_pixels} of {self.pixels} pixels ({100 * self.fraction():.3f} %) differ by more than "
                f"{self.channel_tolerance} in a channel; the largest channel difference is {self.max_channel}")


def artifacts_dir():
    """Where a failing test leaves its pictures: PIPSPIRE_WEB_ARTIFACTS or the working folder."""
    path = os.environ.get("PIPSPIRE_WEB_ARTIFACTS", os.path.join(os.getcwd(), "web-artifacts"))
    os.makedirs(path, exist_ok=True)
    return path


# The engine's pages.

def page(program, *args):
    """The page of a program of the site, its command line given as the page's query."""
    from urllib.parse import urlencode
    return f"{program}/index.html" + ("?" + urlencode([("arg", a) for a in args]) if args else "")


def read_page_file(browser, path):
    """A file of the program's file system in the page (the engine's own screenshots), as bytes."""
    encoded = browser.run("""
        const bytes = Module.pipspireFiles(arguments[0]);
        if (bytes === null) return null;
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);""", path)
    if encoded is None:
        raise AssertionError(f"the program wrote no {path}")
    return base64.b64decode(encoded)


def environment(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (the tests are registered by CMake with it)")
    return value


def desktop_pictures(program, workdir, recording, frames, out, log=None):
    """Replays recording with the desktop build, off-screen, and returns {frame: picture}; the
    program's log is appended to the list `log` when one is given."""
    home = tempfile.mkdtemp(prefix="pipspire-web-home-")
    env = dict(os.environ, HOME=home, ALSOFT_DRIVERS="null")
    # The log is not all text: an image's colour is written there as the bytes of its components.
    run = subprocess.run([program, "--headless", "--replay", recording, "--screenshot-at",
                          ",".join(map(str, frames)), "--screenshot-dir", out],
                         cwd=workdir, env=env, capture_output=True, text=True, errors="replace", timeout=120)
    shutil.rmtree(home, ignore_errors=True)
    if log is not None:
        log.append(run.stdout)
    if run.returncode != 0:
        raise AssertionError(f"the desktop replay of {recording} ended with {run.returncode}:\n{run.stdout[-3000:]}")
    return {f: Image.open(os.path.join(out, f"frame-{f:06d}.png")).convert("RGB") for f in frames}


class PageTest(unittest.TestCase):
    """A test with its own static server over the folder `site` and its own browser, its viewport
    width x height, started with the extra switches browser_flags; the class sets them."""
    width, height = 1088, 612
    browser_flags = ()

    def setUp(self):
        self.context = session(self.site, self.width, self.height, self.browser_flags)
        self.server, self.browser = self.context.__enter__()
        self.addCleanup(self.context.__exit__, None, None, None)

    def record_in_page(self, program, frame, out, act=None):
        """Runs `program` in the page, recording, until it has saved the picture of `frame`; `act`
        is called once the first frame is on the screen. Returns the picture, and the recording as
        written to the file `out`."""
        self.browser.open(self.server.url(page(
            program, "--record", "/played.psr", "--screenshot-at", str(frame), "--screenshot-dir", "/shots")))
        self.browser.wait_for_state("running", 120)
        if act:
            act()
        shot = f"/shots/frame-{frame:06d}.png"
        self.browser.wait_for(lambda: self.browser.run("return Module.pipspireFiles(arguments[0]) !== null", shot),
                              120, shot)
        # The recording is written a tenth of a second behind the program, into PATH.part while it runs.
        self.browser.wait_for(lambda: recording.Recording(
            read_page_file(self.browser, "/played.psr.part")).frame_count() > frame + 1, 30,
                              "the recording past the pictured frame")
        with open(out, "wb") as f:
            f.write(read_page_file(self.browser, "/played.psr.part"))
        return Image.open(io.BytesIO(read_page_file(self.browser, shot))).convert("RGB")
