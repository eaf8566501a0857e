"""The browser tests' own tools, checked on a small page of their own (fixture/index.html): a picture
taken of the canvas has its pixels where the page drew them, clicks and keys reach the page, the
browser's storage outlives a reload, and console errors and uncaught exceptions are seen. When one
of these breaks (a new Chromium, a flag that changed), this says so before an engine test fails
for a reason that is not the engine's."""

import os
import unittest

import webkit

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")
W, H = 320, 200


class Harness(webkit.PageTest):
    site, width, height = FIXTURE, W, H

    def halves(self):
        shot = self.browser.screenshot()
        self.assertEqual(shot.size, (W, H))
        return shot.getpixel((W // 4, H // 2)), shot.getpixel((3 * W // 4, H // 2))

    def test_clicks_and_keys_reach_the_page_and_storage_outlives_a_reload(self):
        self.browser.open(self.server.url("index.html"))
        self.browser.wait_for_state("running", 20)
        self.assertEqual(self.halves(), ((0, 0, 128), (0, 0, 128)))
        self.browser.click(10, 10)
        self.browser.click(10, 10)
        # A click on the right half is not counted: the page saw where the click landed.
        self.browser.click(W - 10, 10)
        self.browser.key("k", "KeyK", 75)
        self.assertEqual(self.halves(), ((102, 0, 128), (0, 51, 128)))
        self.browser.reload()
        self.browser.wait_for_state("running", 20)
        self.assertEqual(self.halves(), ((102, 0, 128), (0, 0, 128)))
        self.browser.assert_no_errors()
        self.assertIn("/index.html", self.server.requests)

    def test_console_errors_and_uncaught_exceptions_are_seen(self):
        for query, expected in (("?error", "the page was asked for an error"), ("?throw", "thrown on purpose")):
            with self.subTest(query=query):
                self.browser.open(self.server.url("index.html" + query))
                self.browser.wait_for_state("running", 20)
                self.browser.wait_for(lambda: any(expected in e for e in self.browser.console_errors()), 10,
                                      f"the console error {expected!r}")

    def test_a_laid_over_file_is_served_and_a_missing_one_is_not(self):
        self.server.put("extra/session.bin", b"\x00\x01recorded")
        self.browser.open(self.server.url("index.html"))
        # The page's promise is awaited by chromedriver.
        fetched = self.browser.run(
            "return Promise.all(['extra/session.bin', 'absent.bin'].map(async u => {"
            " const r = await fetch(u); return [r.status, (await r.arrayBuffer()).byteLength]; }))")
        self.assertEqual([fetched[0], fetched[1][0]], [[200, 10], 404])


if __name__ == "__main__":
    unittest.main()
