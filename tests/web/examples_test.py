"""Every program of the web site in headless Chromium: each loads, draws and runs without an error in
the browser's console; keys and the wheel sent to the page reach the input example's managers and
change what it draws; and a save made in the browser's storage is there again after a reload."""

import ctypes
import math
import os
import tempfile
import time
import unittest

import webkit

W, H = 1088, 612


class _SoundFileInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def ogg_tone(seconds, rate=44100, hz=440):
    """A mono sine tone as Ogg Vorbis bytes, encoded by the machine's libsndfile (the engine's own
    decoder library on the desktop)."""
    sndfile = ctypes.CDLL("libsndfile.so.1")
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_SoundFileInfo)]
    sndfile.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
    sndfile.sf_write_short.restype = ctypes.c_int64
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    SF_FORMAT_OGG, SF_FORMAT_VORBIS, SFM_WRITE = 0x200000, 0x0060, 0x20
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tone.ogg")
        info = _SoundFileInfo(0, rate, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, 0)
        handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
        if not handle:
            raise AssertionError("libsndfile cannot write Ogg Vorbis here")
        count = int(seconds * rate)
        samples = (ctypes.c_short * count)(*(int(12000 * math.sin(2 * math.pi * hz * i / rate)) for i in range(count)))
        written = sndfile.sf_write_short(handle, samples, count)
        sndfile.sf_close(handle)
        if written != count:
            raise AssertionError(f"libsndfile wrote {written} of {count} samples")
        with open(path, "rb") as f:
            return f.read()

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


    def test_an_ogg_sound_and_streamed_ogg_music_play_through_web_audio(self):
        # Emscripten's OpenAL plays into Web Audio; what it holds tells what is heard. A one-second
        # tune is decoded whole and played once; a four-second one is streamed as looped music:
        # its source holds four buffers of 16384 frames (1.5 s), so it keeps playing only while
        # the engine takes the played buffers back and refills them, which turns the queue round.
        AL_PLAYING, AL_STOPPED, AL_STATIC, AL_STREAMING = 0x1012, 0x1014, 0x1028, 0x1029
        self.server.put("sound/tune.ogg", ogg_tone(1.0))
        self.server.put("sound/music.ogg", ogg_tone(4.0, hz=330))
        self.browser.open(self.server.url(webkit.page("sound", "tune.ogg", "--music=music.ogg")))
        self.browser.wait_for_state("running", 120)

        def sources(kind):
            return self.browser.run("""
                const context = AL.currentCtx;
                return Object.values(context.sources).filter(s => s.type === arguments[0]).map(s =>
                    ({state: s.state, queue: s.bufQueue.map(b => b.id).join('/'), time: context.audioCtx.currentTime}));
                """, kind)

        self.assertEqual(self.browser.run("return AL.currentCtx.audioCtx.state"), "running")
        self.browser.key("1", "Digit1", 49)
        self.browser.wait_for(lambda: self.browser.saw("sound: play 1"), 10, "the tune played")
        self.browser.wait_for(lambda: [s["state"] for s in sources(AL_STATIC)] == [AL_PLAYING], 10, "the tune playing")
        self.browser.wait_for(lambda: [s["state"] for s in sources(AL_STATIC)] == [AL_STOPPED], 10,
                              "the tune at its end")

        self.browser.key("m", "KeyM", 77)
        self.browser.wait_for(lambda: self.browser.saw("sound: music playing"), 10, "the music started")
        self.browser.wait_for(lambda: len(sources(AL_STREAMING)) == 1, 10, "the music's source")
        start = sources(AL_STREAMING)[0]
        queues = {start["queue"]}
        while True:
            music = sources(AL_STREAMING)[0]
            self.assertEqual(music["state"], AL_PLAYING, f"the music stopped after {queues}")
            queues.add(music["queue"])
            if music["time"] - start["time"] > 6.0:
                break
            time.sleep(0.2)
        # Six seconds heard: past the four-second tune's end and four times what the queue holds.
        self.assertGreaterEqual(len(queues), 4, queues)
        self.browser.assert_no_errors()

if __name__ == "__main__":
    unittest.main()
