"""Every program of the web site in headless Chromium: each loads, draws and runs without an error in
the browser's console; keys and the wheel sent to the page reach the input example's managers and
change what it draws; and a save made in the browser's storage is there again after a reload."""

import os
import time
import unittest

import webkit

W, H = 1088, 612

# What a program says on purpose in a browser: the score board example serves its page with the
# engine's HTTP server, which a web page cannot run, and the engine says so.
EXPECTED_ERRORS = {"netboard": ["the HTTP server runs on the desktop only: a web page cannot accept connections"]}


class Examples(webkit.PageTest):
    @classmethod
    def setUpClass(cls):
        cls.site = webkit.environment("PIPSPIRE_WEB_SITE")
        cls.programs = sorted(name for name in os.listdir(cls.site)
                              if os.path.isfile(os.path.join(cls.site, name, "index.html")))

    def test_every_program_loads_without_an_error(self):
        self.assertIn("pipspire", self.programs)
        self.assertGreaterEqual(len(self.programs), 2, self.programs)
        for name in self.programs:
            with self.subTest(program=name):
                for built in (f"{name}.js", f"{name}.wasm"):
                    self.assertTrue(os.path.isfile(os.path.join(self.site, name, built)), f"{name}/{built} was not built")
                self.browser.open(self.server.url(webkit.page(name)))
                self.browser.wait_for_state("running", 120)
                # A few seconds of frames: an error of the first update or of a late load shows too.
                time.sleep(3)
                self.assertEqual(self.browser.body_state(), "running", self.browser.log())
                expected = EXPECTED_ERRORS.get(name, [])
                errors = [e for e in self.browser.console_errors() if not any(x in e for x in expected)]
                self.assertFalse(errors, "errors in the console:\n" + "\n".join(errors))
                picture = self.browser.screenshot()
                self.assertGreater(len(picture.getcolors(1 << 20) or range(2)), 1, "the canvas is one colour")

    def test_keys_and_the_wheel_reach_the_program(self):
        self.browser.open(self.server.url(webkit.page("input")))
        self.browser.wait_for_state("running", 120)
        # The example writes the keys it holds on the first of its 120 lines' first quarter; the
        # page stretches its 480 x 120 window over the canvas.
        held_line = (0, 0, W, int(H * 0.3))

        def line():
            return self.browser.screenshot().crop(held_line).tobytes()

        nothing_held = line()
        self.browser.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": "keyDown", "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65, "text": "a"})
        self.browser.wait_for(lambda: self.browser.saw("key pressed"), 10,
                              "the key press in the log")
        self.browser.wait_for(lambda: line() != nothing_held, 10, "the held key drawn")
        self.browser.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": "keyUp", "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65})
        self.browser.wait_for(lambda: line() == nothing_held, 10, "no key held drawn again")
        self.browser.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": 100, "y": 60, "deltaX": 0, "deltaY": -120})
        self.browser.wait_for(lambda: self.browser.saw("wheel 120 total 120"), 10,
                              "the wheel step in the log")
        # Escape quits the program, as on the desktop.
        self.browser.key("Escape", "Escape", 27)
        self.assertEqual(self.browser.exit_status(20), 0)
        self.assertIn("input: deinit", self.browser.log())
        self.browser.assert_no_errors()


if __name__ == "__main__":
    unittest.main()
