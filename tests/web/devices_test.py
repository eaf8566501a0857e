"""What a page reaches outside itself: gamepads through the browser's Gamepad API, as the engine's
JoystickManager reports them in the input example, and fetches through the browser, https:// to a
server on loopback included, as the netboard example gets them.

Headless Chromium has no gamepad: a script put into every page before its own replaces
navigator.getGamepads with pads the test plugs in, presses, moves and pulls out, and announces
them on the window as a browser does."""

import base64
import http.server
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import unittest

import webkit

W, H = 1088, 612

# The pads of the page, in the shape the Gamepad API gives them. listing says how the list looks
# once a pad is gone: 'fixed' keeps its slot, empty (Chromium's four slots); 'trimmed' ends the list
# at the last pad left, as other browsers do.
PRETEND_PADS = """
(() => {
  const slots = [null, null, null, null];
  const pads = window.__testPads = {
    listing: 'fixed',
    plug(index, id, mapping = 'standard') {
      const pad = {id, index, mapping, connected: true, timestamp: performance.now(), axes: [0, 0, 0, 0],
                   buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
      slots[index] = pad;
      announce('gamepadconnected', pad);
    },
    button(index, button, value) {
      slots[index].buttons[button] = {pressed: value >= 0.5, touched: value > 0, value};
      slots[index].timestamp = performance.now();
    },
    axis(index, axis, value) {
      slots[index].axes[axis] = value;
      slots[index].timestamp = performance.now();
    },
    unplug(index) {
      const pad = slots[index];
      slots[index] = null;
      pad.connected = false;
      announce('gamepaddisconnected', pad);
    },
  };
  function announce(type, pad) {
    const event = new Event(type);
    Object.defineProperty(event, 'gamepad', {value: pad});
    dispatchEvent(event);
  }
  Object.defineProperty(Navigator.prototype, 'getGamepads', {configurable: true, value: () => {
    const list = slots.slice();
    while (pads.listing === 'trimmed' && list.length && !list[list.length - 1]) list.pop();
    return list;
  }});
})();
"""

PAD_ID = "Test Pad (STANDARD GAMEPAD Vendor: 1209 Product: 0001)"
OTHER_ID = "Other Pad (STANDARD GAMEPAD Vendor: 1209 Product: 0002)"

# The Gamepad API's standard mapping, by button index, and the engine's names for them.
STANDARD_BUTTONS = [(0, "A"), (1, "B"), (2, "X"), (3, "Y"), (9, "START"), (8, "BACK"), (4, "LEFT_SHOULDER"),
                    (5, "RIGHT_SHOULDER"), (12, "DPAD_UP"), (13, "DPAD_DOWN"), (14, "DPAD_LEFT"),
                    (15, "DPAD_RIGHT")]
# The standard mapping's buttons the engine has no name for (the triggers are analogue, below): the
# sticks' presses and the home button.
UNNAMED_BUTTONS = [10, 11, 16]


def pad_lines(browser):
    """The input example's pad lines so far, in order."""
    browser.read_console()
    return [m.group(1) for line in browser.console for m in [re.search(r'(input: pad [^"\\]*)', line)] if m]


class Pads(webkit.PageTest):
    width, height = W, H

    @classmethod
    def setUpClass(cls):
        cls.site = webkit.environment("PIPSPIRE_WEB_SITE")

    def setUp(self):
        super().setUp()
        self.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PRETEND_PADS})
        self.browser.open(self.server.url(webkit.page("input")))
        self.browser.wait_for_state("running", 120)

    def pads(self, script):
        self.browser.run("const pads = window.__testPads;" + script)

    def new_lines(self, since, count, what):
        """Waits for count pad lines after the first since, and returns them."""
        try:
            self.browser.wait_for(lambda: len(pad_lines(self.browser)) >= since + count, 10, what)
        except AssertionError:
            raise AssertionError(f"waited 10 s for {what}; the pad lines since: {pad_lines(self.browser)[since:]}")
        return pad_lines(self.browser)[since:]

    def pad_row(self):
        # The example's fourth line, where it writes the first pad's buttons and sticks.
        return self.browser.screenshot().crop((0, int(H * 0.78), W, H)).tobytes()

    def test_buttons_and_sticks_arrive_by_the_engine_names(self):
        no_pad = self.pad_row()
        # A pad without the standard mapping is not used: the standard one is the first player.
        self.pads(f"pads.plug(0, 'Unmapped Pad', ''); pads.plug(1, '{PAD_ID}');")
        self.assertEqual(self.new_lines(0, 1, "the pad connected"), [f"input: pad 0 connected {PAD_ID}"])
        self.browser.wait_for(lambda: self.browser.saw(f"Gamepad connected: {PAD_ID} (player 1)"), 10,
                              "the engine's own line")
        self.browser.wait_for(lambda: self.pad_row() != no_pad, 10, "the pad drawn")
        idle = self.pad_row()

        # Buttons the engine does not name say nothing; the next named one is the next line.
        self.pads("".join(f"pads.button(1, {b}, 1);" for b in UNNAMED_BUTTONS) + "pads.button(1, 0, 1);")
        self.assertEqual(self.new_lines(1, 1, "A down"), ["input: pad 0 button A down"])
        self.browser.wait_for(lambda: self.pad_row() != idle, 10, "A drawn as held")
        self.pads("".join(f"pads.button(1, {b}, 0);" for b in UNNAMED_BUTTONS + [0]))
        self.assertEqual(self.new_lines(2, 1, "A up"), ["input: pad 0 button A up"])
        self.browser.wait_for(lambda: self.pad_row() == idle, 10, "nothing drawn as held again")

        for index, name in STANDARD_BUTTONS[1:]:
            with self.subTest(button=index):
                since = len(pad_lines(self.browser))
                self.pads(f"pads.button(1, {index}, 1);")
                self.new_lines(since, 1, f"{name} down")
                self.pads(f"pads.button(1, {index}, 0);")
                self.assertEqual(self.new_lines(since, 2, f"{name} up"),
                                 [f"input: pad 0 button {name} down", f"input: pad 0 button {name} up"])

        # Sticks right and down positive as the mapping gives them; triggers are its buttons 6 and 7.
        for move, expected in [("axis(1, 0, 0.5)", "LEFT_X 0.50"), ("axis(1, 1, -0.75)", "LEFT_Y -0.75"),
                               ("axis(1, 2, 1)", "RIGHT_X 1.00"), ("axis(1, 3, -0.25)", "RIGHT_Y -0.25"),
                               ("button(1, 6, 0.25)", "LEFT_TRIGGER 0.25"),
                               ("button(1, 7, 0.75)", "RIGHT_TRIGGER 0.75")]:
            with self.subTest(stick=expected):
                since = len(pad_lines(self.browser))
                self.pads(f"pads.{move};")
                self.assertEqual(self.new_lines(since, 1, expected), [f"input: pad 0 stick {expected}"])
        self.browser.assert_no_errors()

    def test_a_pad_taken_away_releases_what_it_held(self):
        # However the browser lists what is left, the game hears the held button come up, then the
        # pad go, and nothing of it stays held or moved.
        for removal, script, after in [
                ("its slot left empty", "pads.listing = 'fixed'; pads.unplug(0);", []),
                ("the list shortened", "pads.listing = 'trimmed'; pads.unplug(0);", []),
                ("another pad in its slot at once", f"pads.unplug(0); pads.plug(0, '{OTHER_ID}');",
                 [f"input: pad 0 connected {OTHER_ID}"])]:
            with self.subTest(removal=removal):
                self.browser.reload()
                self.browser.wait_for_state("running", 120)
                no_pad = self.pad_row()
                self.pads(f"pads.plug(0, '{PAD_ID}'); pads.button(0, 0, 1); pads.axis(0, 0, 0.5);")
                self.assertEqual(sorted(self.new_lines(0, 3, "the pad, A and the stick")),
                                 sorted([f"input: pad 0 connected {PAD_ID}", "input: pad 0 button A down",
                                         "input: pad 0 stick LEFT_X 0.50"]))
                self.pads(script)
                expected = ["input: pad 0 button A up", "input: pad 0 disconnected"] + after
                self.assertEqual(self.new_lines(3, len(expected), "the pad gone"), expected)
                self.browser.wait_for(lambda: self.browser.saw(f"Gamepad disconnected: {PAD_ID} (player 1)"),
                                      10, "the engine's own line")
                if not after:
                    self.browser.wait_for(lambda: self.pad_row() == no_pad, 10, "no pad drawn again")
                self.browser.assert_no_errors()


# The netboard example's scores, as the test's own server gives them.
SCORES = "ann 1200\nbo 980\ncyd 455\ndee 120\n".encode()


class _ScoresHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with self.server.lock:
            self.server.seen.append((self.path, self.headers.get("Origin")))
        status, body = (200, SCORES) if self.path == "/scores" else (404, b"no such page\n")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        # The page comes from another origin (the site's server): the browser hands the answer to
        # the page only with this.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class HttpsServer:
    """An HTTPS server on 127.0.0.1 and a free port, with the certificate and key given."""

    def __init__(self, cert, key):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _ScoresHandler)
        self.httpd.seen = []
        self.httpd.lock = threading.Lock()
        # A browser that refuses the certificate breaks the handshake off: nothing to report.
        self.httpd.handle_error = lambda request, address: None
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def seen(self):
        with self.httpd.lock:
            return list(self.httpd.seen)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def self_signed(folder, name):
    """A new key and a certificate it signs itself for 127.0.0.1; returns (cert, key, the base64 SHA-256
    of the key's SubjectPublicKeyInfo, as Chromium names a key it is told to trust)."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    spki = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=spki, check=True,
                         capture_output=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, check=True,
                            capture_output=True).stdout
    return cert, key, base64.b64encode(digest).decode()


class Fetches(webkit.PageTest):
    width, height = W, H

    @classmethod
    def setUpClass(cls):
        cls.site = webkit.environment("PIPSPIRE_WEB_SITE")
        cls.folder = tempfile.mkdtemp(prefix="pipspire-web-tls-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        trusted_cert, trusted_key, cls.trusted_spki = self_signed(cls.folder, "trusted")
        stranger_cert, stranger_key, _ = self_signed(cls.folder, "stranger")
        # Only the trusted server's key is let through; every other certificate error stands.
        cls.browser_flags = ["--ignore-certificate-errors-spki-list=" + cls.trusted_spki]
        cls.trusted = HttpsServer(trusted_cert, trusted_key)
        cls.addClassCleanup(cls.trusted.close)
        cls.stranger = HttpsServer(stranger_cert, stranger_key)
        cls.addClassCleanup(cls.stranger.close)
        # Takes connections and never says a word: no handshake, no answer.
        cls.silent = socket.create_server(("127.0.0.1", 0))
        cls.addClassCleanup(cls.silent.close)
        # A port that was free a moment ago, with nobody on it.
        with socket.create_server(("127.0.0.1", 0)) as probe:
            cls.nobody_port = probe.getsockname()[1]

    def open_board(self, url):
        self.browser.open(self.server.url(webkit.page("netboard", url)))
        self.browser.wait_for_state("running", 120)

    def board_rows(self, colour):
        """The canvas rows of the board (below the title, above the footer) holding colour."""
        picture = self.browser.screenshot()
        width, height = picture.size
        pixels = picture.load()
        return [y for y in range(int(height * 0.14), int(height * 0.85))
                if any(all(abs(a - b) <= 40 for a, b in zip(pixels[x, y], colour)) for x in range(0, width // 2, 2))]

    def test_the_scores_arrive_over_https_and_are_drawn(self):
        self.open_board(self.trusted.url("/scores"))
        self.browser.wait_for(lambda: self.browser.saw("netboard: scores "), 30, "the scores")
        self.assertTrue(self.browser.saw(f"netboard: scores arrived ({len(SCORES)} bytes)"), self.browser.log())
        origin = self.server.url().rstrip("/")
        self.assertIn(("/scores", origin), self.trusted.seen())
        # The four lines of the body in yellow, where "loading ..." is one: measured, 94 canvas rows
        # from the first's top to the last's bottom, 17 for one line; three lines would span about 68.
        yellow = self.board_rows((255, 255, 0))
        self.assertTrue(yellow, "no yellow board drawn")
        self.assertGreater(max(yellow) - min(yellow), 2.75 * 40 * H / 900, "fewer than four lines drawn")
        self.assertFalse(self.board_rows((240, 90, 80)), "a failure drawn")
        # The one error a page running the example has: it cannot serve its state.
        errors = [e for e in self.browser.console_errors() if "the HTTP server runs on the desktop only" not in e]
        self.assertFalse(errors, "errors in the console:\n" + "\n".join(errors))

    def test_a_fetch_that_cannot_succeed_is_reported(self):
        for case, url in [("nobody listens", f"https://127.0.0.1:{self.nobody_port}/scores"),
                          ("a certificate nobody trusts", self.stranger.url("/scores")),
                          ("an error status", self.trusted.url("/missing")),
                          ("a server that never answers", f"https://127.0.0.1:{self.silent.getsockname()[1]}/scores")]:
            with self.subTest(case=case):
                self.open_board(url)
                # The example gives up after 10 s; a failure comes well within this wait.
                self.browser.wait_for(lambda: self.browser.saw("netboard: scores "), 30, "the failure")
                self.assertTrue(self.browser.saw("netboard: scores failed"), self.browser.log())
                self.assertFalse(self.browser.saw("netboard: scores arrived"), self.browser.log())
                self.browser.wait_for(lambda: self.board_rows((240, 90, 80)), 10, "the failure drawn")
        self.assertNotIn("/scores", [path for path, _ in self.stranger.seen()])


if __name__ == "__main__":
    unittest.main()
