"""The dice game in headless Chromium, checked against the desktop build: the first screen as the
page shows it, the committed session replayed in the page to the same pictures and the same
sounds, a session recorded in the page replayed on the desktop to the same picture, recordings
that the game does not follow reported as on the desktop, the ring turned by clicks sent to the
page, the canvas following the page's size with the game letterboxed in it, and F12's pictures
kept in the browser's storage across a reload.

Tolerance: the desktop draws with Mesa's llvmpipe, the browser with SwiftShader under WebGL. Both
rasterise the same triangles from the same textures, but may round texture coordinates and blends
differently where a half-size or turned sprite's texels fall between pixels, and place the edges of
shapes differently. A pixel counts as off when a colour channel differs by more than
CHANNEL_TOLERANCE; a picture matches when at most OFF_FRACTION of its pixels are off. Measured:
the first screen's tower panel, text included, differs by at most 1 in any channel; the committed
session's three pictures replayed in the page differ by more than 8 in 1267 to 1346 of 665856
pixels (0.19 % to 0.20 %), all of them on the outlines of the small text labels over the ring, where
the two rasterisers filter the scaled glyphs differently. OFF_FRACTION leaves room above that; a
sprite drawn a pixel away, a missing die or another tower moves tens of thousands of pixels by far
more, and fails."""

import io
import math
import os
import shutil
import tempfile
import time
import unittest

from PIL import Image

import recording
import webkit

CHANNEL_TOLERANCE = 8
OFF_FRACTION = 0.005

W, H = 1088, 612  # the game's window; the page's canvas is given the same size


class Game(webkit.PageTest):
    @classmethod
    def setUpClass(cls):
        cls.site = webkit.environment("PIPSPIRE_WEB_SITE")
        cls.source = webkit.environment("PIPSPIRE_SOURCE_DIR")
        cls.desktop = webkit.environment("PIPSPIRE_GAME")
        cls.session_dir = os.path.join(cls.source, "tests/game/session")
        cls.session = recording.Recording.load(os.path.join(cls.session_dir, "pipspire.psr"))
        cls.work = tempfile.mkdtemp(prefix="pipspire-web-game-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def expect_alike(self, browser_picture, desktop_picture, name):
        difference = webkit.Difference(browser_picture, desktop_picture, CHANNEL_TOLERANCE)
        if difference.fraction() > OFF_FRACTION:
            out = webkit.artifacts_dir()
            browser_picture.save(os.path.join(out, f"{name}-browser.png"))
            desktop_picture.save(os.path.join(out, f"{name}-desktop.png"))
            difference.save(os.path.join(out, f"{name}-difference.png"))
            self.fail(f"{name}: {difference}; pictures in {out}")
        return difference

    def replay_in_page(self, data, *args, timeout=120):
        """Lays the recording next to the page, replays it there and returns the exit status."""
        self.server.put("pipspire/session.psr", data)
        self.browser.open(self.server.url(webkit.page("pipspire", "--replay", "session.psr", *args)))
        return self.browser.exit_status(timeout)

    def test_the_first_screen_is_the_desktops(self):
        # The page as a player opens it. The game starts from a random seed, which picks the mode,
        # the die to find, the swap and so the ring's motion; what does not depend on it must be
        # the desktop's first picture: the first storey's tower with its caption and the band
        # between play area and panel. (The counter in the middle lets the ring show through.)
        first = self.session.cut(4)
        path = os.path.join(self.work, "start.psr")
        with open(path, "wb") as f:
            f.write(first.bytes())
        desktop = webkit.desktop_pictures(self.desktop, self.source, path, [3],
                                          os.path.join(self.work, "start-desktop"))[3]
        self.browser.open(self.server.url(webkit.page("pipspire")))
        self.browser.wait_for_state("running", 120)
        shown = self.browser.screenshot()
        self.assertEqual(shown.size, (W, H))
        for name, box in (("tower", (617, 75, 1088, 530)), ("separator", (607, 0, 612, 612))):
            with self.subTest(region=name):
                print(f"first screen, {name}:", self.expect_alike(shown.crop(box), desktop.crop(box), f"first-screen-{name}"))
        self.browser.assert_no_errors()

    def test_the_canvas_follows_the_page_and_the_game_keeps_its_shape(self):
        # The page's size is the window's: a taller page puts bars above and below the game's
        # 16:9 picture, a wider one beside it, and the picture inside is the same as before.
        tower = (617, 75, 1088, 530)
        self.browser.open(self.server.url(webkit.page("pipspire")))
        self.browser.wait_for_state("running", 120)
        before = self.browser.screenshot().crop(tower)
        for width, height, left, top in ((W, 800, 0, 94), (1400, H, 156, 0)):
            with self.subTest(page=(width, height)):
                self.browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                self.browser.wait_for(lambda: self.browser.run(
                    "const c = document.getElementById('canvas'); return [c.width, c.height]") == [width, height],
                    10, f"a canvas of {width} x {height}")

                def drawn_inside():
                    shown = self.browser.screenshot()
                    moved = (tower[0] + left, tower[1] + top, tower[2] + left, tower[3] + top)
                    return shown, webkit.Difference(shown.crop(moved), before, CHANNEL_TOLERANCE).fraction() <= OFF_FRACTION

                self.browser.wait_for(lambda: drawn_inside()[1], 10, "the tower panel drawn at its new place")
                shown = drawn_inside()[0]
                self.assertEqual(shown.size, (width, height))
                bars = [(0, 0, width, top), (0, height - top, width, height)] if top else \
                       [(0, 0, left, height), (width - left, 0, width, height)]
                # Black, give or take the level a filtered edge of the picture leaves on its rim.
                for bar in bars:
                    brightest = max(high for _, high in shown.crop(bar).getextrema())
                    self.assertLessEqual(brightest, CHANNEL_TOLERANCE, f"the bar {bar} is not black")
        self.browser.assert_no_errors()

    def test_a_replayed_start_shows_on_the_page_as_on_the_desktop(self):
        # The session's first frames: the game set up from the recorded seed, nothing clicked yet.
        # A replay that draws every frame leaves its last picture on the page; the desktop's
        # picture of the next frame is that same picture as its window showed it.
        frames = 5
        first = self.session.cut(frames)
        path = os.path.join(self.work, "first.psr")
        with open(path, "wb") as f:
            f.write(self.session.cut(frames + 1).bytes())
        desktop = webkit.desktop_pictures(self.desktop, self.source, path, [frames],
                                          os.path.join(self.work, "first-desktop"))[frames]
        status = self.replay_in_page(first.bytes(), "--draw-every-frame")
        self.assertEqual(status, 0, self.browser.log())
        shown = self.browser.screenshot()
        self.assertEqual(shown.size, (W, H))
        print("first screen:", self.expect_alike(shown, desktop, "first-screen"))
        self.browser.assert_no_errors()

    def test_the_committed_session_replays_to_its_pictures_and_sounds(self):
        reference = sorted(int(name[6:12]) for name in os.listdir(os.path.join(self.session_dir, "reference")))
        status = self.replay_in_page(self.session.bytes(), "--screenshot-at", ",".join(map(str, reference)),
                                    "--screenshot-dir", "/replayed", timeout=300)
        # The replay checks every clock reading and every sound started, frame by frame, and ends
        # with status 1 when one is not as recorded (the next test shows that it would).
        self.assertEqual(status, 0, self.browser.log())
        for frame in reference:
            replayed = Image.open(io.BytesIO(
                webkit.read_page_file(self.browser, f"/replayed/frame-{frame:06d}.png"))).convert("RGB")
            committed = Image.open(os.path.join(self.session_dir, "reference", f"frame-{frame:06d}.png")).convert("RGB")
            print(f"frame {frame}:", self.expect_alike(replayed, committed, f"session-frame-{frame}"))

    def test_a_session_recorded_in_the_page_replays_on_the_desktop(self):
        # The other way round: the game played live in the page records itself and saves the
        # picture of a frame; the desktop replays that recording to the same picture.
        frame = 60
        played = os.path.join(self.work, "played.psr")
        in_page = self.record_in_page("pipspire", frame, played)
        desktop = webkit.desktop_pictures(self.desktop, self.source, played, [frame],
                                          os.path.join(self.work, "played-desktop"))[frame]
        print(f"frame {frame} recorded in the page:", self.expect_alike(in_page, desktop, "recorded-in-page"))

    def test_a_recording_the_game_does_not_follow_is_reported(self):
        late = self.session.sound_one_frame_late(1)
        frame = self.session.sound_frames()[1]
        cases = [
            ("a sound recorded a frame late", late.bytes(),
             f"went another way at frame {frame}: the sound data/sounds/failure.wav started where the recording has none"),
            ("a truncated recording", self.session.bytes()[:40], "truncated"),
            ("an empty recording", b"", "not a recorded session"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                self.assertEqual(self.replay_in_page(data, timeout=300), 1)
                log = self.browser.log()
                self.assertIn(reason, log)
                self.assertIn("session.psr", log)
                # The page shows the error, not only the console.
                self.assertIn(reason, self.browser.run("return document.body.innerText"))

    def test_a_missing_recording_is_reported(self):
        self.browser.open(self.server.url(webkit.page("pipspire", "--replay", "absent.psr")))
        self.assertEqual(self.browser.exit_status(60), 1)
        self.assertIn("Cannot replay absent.psr", self.browser.log())

    def test_clicks_turn_the_ring(self):
        # In manual mode left turns the ring one way, right the other, and the selector, opposite
        # the ring's centre, moves by a sixteenth of a turn. The first storey's mode is drawn at
        # random: the page is loaded again until the ring stands still at angle 0 (manual mode,
        # where only the time bar along the top moves; in the automatic ones the ring turns by
        # itself), one chance in two each time.
        def selector(angle):
            # Where the selector's frame is drawn, in window pixels (half the game's points).
            return (int(612 - 420 * math.cos(angle)) // 2, int(612 - 420 * math.sin(angle)) // 2)

        def yellow_near(picture, centre):
            box = picture.crop((centre[0] - 70, centre[1] - 70, centre[0] + 70, centre[1] + 70))
            return sum(1 for r, g, b in box.getdata() if r > 200 and g > 160 and b < 90)

        step = math.pi / 8
        positions = (-step, 0.0, step)

        def selector_at():
            # The selector's yellow frame covers about 2700 pixels around its position, and a
            # third of that around a neighbouring one: the position is the one that stands out.
            picture = self.browser.screenshot()
            counts = {angle: yellow_near(picture, selector(angle)) for angle in positions}
            best = max(counts, key=counts.get)
            rest = max(count for angle, count in counts.items() if angle != best)
            return best if counts[best] > 2000 and counts[best] > 2 * rest else None

        for attempt in range(12):
            if attempt:
                self.browser.reload()
            else:
                self.browser.open(self.server.url(webkit.page("pipspire")))
            self.browser.wait_for_state("running", 120)
            still = self.browser.screenshot().crop((0, 20, 600, 612))
            time.sleep(0.5)
            if selector_at() == 0.0 and self.browser.screenshot().crop((0, 20, 600, 612)) == still:
                break
        else:
            self.fail("twelve loads and never the manual mode")
        for button, angle in (("left", -step), ("right", 0.0), ("right", step)):
            with self.subTest(button=button, angle=angle):
                self.browser.click(W // 4, H // 2, button)
                self.browser.wait_for(lambda: selector_at() == angle, 10,
                                      f"the selector at {math.degrees(angle)} degrees")
        self.browser.assert_no_errors()

    def test_pictures_kept_with_f12_outlive_a_reload(self):
        # The game keeps nothing between runs but what the player saves: F12's numbered pictures in
        # the per-user folder, which the page keeps in the browser's storage. After a reload the
        # next picture takes the next number, so the first one was still there.
        folder = "/home/web_user/DefaultFolder"
        for number in (1, 2):
            with self.subTest(picture=number):
                if number == 1:
                    self.browser.open(self.server.url(webkit.page("pipspire")))
                else:
                    self.browser.reload()
                self.browser.wait_for_state("running", 120)
                self.browser.key("F12", "F12", 123)
                line = f"Saved screenshot: {folder}/screenshot-{number:04d}.png"
                self.browser.wait_for(lambda: self.browser.saw(line), 20, line)
                saved = Image.open(io.BytesIO(webkit.read_page_file(
                    self.browser, f"{folder}/screenshot-{number:04d}.png")))
                self.assertEqual(saved.size, (W, H))
                # Written to the browser's storage before the page goes.
                self.browser.wait_for(lambda: f"screenshot-{number:04d}.png" in " ".join(
                    self.browser.stored_keys("/home/web_user")), 20, "the picture in IndexedDB")
        self.browser.assert_no_errors()


if __name__ == "__main__":
    unittest.main()
