"""The 3D examples in headless Chromium, checked against the desktop build: each is played in the page
while it records itself and saves the picture of a frame; the desktop replays that recording and
must draw the same picture and log the same picks. In the lit scene a drag turns the camera and a
right click picks a point on the floor, which gets a marker; in the block world a click removes the
block under the pointer. So the picking in the game's coordinates, the chunk rebuilt after it, and
the lit, fogged, tiled faces are all in the pictures.

Tolerance: the desktop draws with Mesa's llvmpipe, the browser with SwiftShader under WebGL. They
light, fog and sample the same triangles with their own rounding: a face's edge falls a pixel apart
and a distant pixel-art tile picks a neighbouring texel. Measured, that moves 0.7 % (lit scene) and
4.2 % (block world) of the pixels by more than 8 in a channel, as lines and lone pixels: no 5 x 5
patch of pixels differs by more than 8 all over, in either. So a pixel is off when a channel differs
by more than CHANNEL_TOLERANCE, and the pictures match when no PATCH x PATCH square is off all over.
A block is ten pixels wide and a small die twenty: one missing, moved or drawn without its tile or
light leaves such a square; a camera turned differently leaves thousands (the first frame, before
the drag, is checked to fail)."""

import os
import re
import shutil
import tempfile
import unittest

from PIL import ImageFilter

import webkit

CHANNEL_TOLERANCE = 16
PATCH = 5

W, H = webkit.PageTest.width, webkit.PageTest.height


class Scenes(webkit.PageTest):
    @classmethod
    def setUpClass(cls):
        cls.site = webkit.environment("PIPSPIRE_WEB_SITE")
        cls.source = webkit.environment("PIPSPIRE_SOURCE_DIR")
        cls.binaries = webkit.environment("PIPSPIRE_BINARY_DIR")
        cls.work = tempfile.mkdtemp(prefix="pipspire-web-scenes-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def desktop(self, name, frames, played, log=None):
        program = os.path.join(self.binaries, "examples", f"example_{name}")
        return webkit.desktop_pictures(program, self.source, played, frames,
                                       os.path.join(self.work, f"{name}-desktop"), log)

    @staticmethod
    def off_patches(in_page, desktop):
        """The pixels whose whole PATCH x PATCH square is off, and the difference they come from."""
        difference = webkit.Difference(in_page, desktop, CHANNEL_TOLERANCE)
        return difference.off_mask.filter(ImageFilter.MinFilter(PATCH)).histogram()[255], difference

    def expect_alike(self, name, in_page, desktop):
        patches, difference = self.off_patches(in_page, desktop)
        if patches:
            out = webkit.artifacts_dir()
            in_page.save(os.path.join(out, f"{name}-browser.png"))
            desktop.save(os.path.join(out, f"{name}-desktop.png"))
            difference.save(os.path.join(out, f"{name}-difference.png"))
            self.fail(f"{name}: {patches} pixels are the middle of a {PATCH} x {PATCH} square that is off all "
                      f"over; {difference}; pictures in {out}")
        print(f"{name}:", difference, f"; no {PATCH} x {PATCH} square off all over")

    def test_a_turned_camera_and_a_pick_in_the_page_are_the_desktops(self):
        frame = 150
        x, y = W // 2, H // 2

        def drag_and_pick():
            self.browser.mouse("mouseMoved", x, y)
            self.browser.mouse("mousePressed", x, y)
            for step in range(1, 9):
                self.browser.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                    "type": "mouseMoved", "x": x + 10 * step, "y": y - 3 * step, "button": "left", "buttons": 1})
            self.browser.mouse("mouseReleased", x + 80, y - 24)
            # Below the horizon, on the floor.
            self.browser.click(x - 100, y + 150, "right")
            self.browser.wait_for(lambda: self.browser.saw("scene3d: picked"), 30, "a point picked")

        played = os.path.join(self.work, "scene3d.psr")
        in_page = self.record_in_page("scene3d", frame, played, drag_and_pick)
        pick = r"scene3d: picked (\S+) (\S+) (\S+?)\"?$"
        picked = [float(v) for v in re.search(pick, self.browser.log(), re.M).groups()]
        log = []
        desktop = self.desktop("scene3d", [1, frame], played, log)
        # The same point, within the last printed digit: each reads it back from its own depth buffer.
        on_desktop = [float(v) for v in re.search(pick, log[0], re.M).groups()]
        for a, b in zip(picked, on_desktop):
            self.assertAlmostEqual(a, b, delta=1e-3, msg=f"picked {picked} in the page, {on_desktop} on the desktop")
        self.expect_alike("scene3d", in_page, desktop[frame])
        # The comparison tells a turned camera from the first one.
        self.assertGreater(self.off_patches(in_page, desktop[1])[0], 1000)

    def test_a_block_removed_by_a_click_in_the_page_is_gone_on_the_desktop_too(self):
        frame = 150

        def click_the_middle():
            self.browser.click(W // 2, H // 2)
            self.browser.wait_for(lambda: self.browser.saw("blocks: removed"), 30, "a block removed")

        played = os.path.join(self.work, "blocks.psr")
        in_page = self.record_in_page("blocks", frame, played, click_the_middle)
        removed = re.search(r"blocks: removed -?\d+ -?\d+ -?\d+", self.browser.log()).group(0)
        log = []
        desktop = self.desktop("blocks", [frame], played, log)[frame]
        self.assertIn(removed, log[0])
        self.expect_alike("blocks", in_page, desktop)

if __name__ == "__main__":
    unittest.main()
