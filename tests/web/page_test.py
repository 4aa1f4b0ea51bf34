"""The page in web/dist/ in headless Chromium: the start screen, started from
the keyboard too, what the page says of itself (description, icons,
manifest), the show it starts (pixels against quirandel-render's at the
same size and seed), the music, the endings, one copy per browser and the
pause of a hidden page.

Needs QUIRANDEL_WEB_DIST (the built page) and QUIRANDEL_RENDER (the offline
renderer of the same sources).
"""

import collections
import functools
import http.server
import math
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import wave

import devtools
import png

WIDTH, HEIGHT = 640, 480
SEED = 7
GOLD = (255, 200, 0)
# The title card is held this long before the first figure.
TITLE_SECONDS = 3
# Browser text and FreeType place a caption's rows a little differently.
CAPTION_ROW_SLACK = 4


def rgb_rows(width, height, rgba):
    rows = []
    for y in range(height):
        line = rgba[y * width * 4:(y + 1) * width * 4]
        rows.append(bytes(b for i, b in enumerate(line) if i % 4 != 3))
    return rows


def pixels_of(row):
    return [tuple(row[i:i + 3]) for i in range(0, len(row), 3)]


def is_plain(row):
    """A row of one colour: a backdrop band with nothing on it."""
    return len(set(pixels_of(row))) == 1


def bands(rows):
    """Runs of consecutive row numbers."""
    runs = []
    for y in rows:
        if runs and runs[-1][-1] == y - 1:
            runs[-1].append(y)
        else:
            runs.append([y])
    return runs


def figure_points(rows):
    """Where something other than the row's backdrop (its commonest
    colour) is drawn."""
    points = set()
    for y, row in enumerate(rows):
        pixels = pixels_of(row)
        backdrop = collections.Counter(pixels).most_common(1)[0][0]
        points.update((x, y) for x, p in enumerate(pixels) if p != backdrop)
    return points


def write_tone(path, seconds=0.25, rate=8000):
    """A short tone, so that looping shows within a second."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(
            struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
            for i in range(int(seconds * rate))))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


# Keys in the form the DevTools protocol dispatches them.
ARROW_LEFT = ("ArrowLeft", "ArrowLeft", 37, None)
LETTER_A = ("a", "KeyA", 65, "a")
TAB = ("Tab", "Tab", 9, None)
ENTER = ("Enter", "Enter", 13, "\r")
SPACE = (" ", "Space", 32, " ")


class PageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        dist = os.environ.get("QUIRANDEL_WEB_DIST", "")
        render = os.environ.get("QUIRANDEL_RENDER", "")
        if not os.path.isfile(os.path.join(dist, "quirandel.wasm")):
            raise unittest.SkipTest(f"no page built in QUIRANDEL_WEB_DIST={dist!r}")
        cls.work = tempfile.mkdtemp(prefix="quirandel-web-test-")
        # The page as published, with music beside it.
        site = os.path.join(cls.work, "site")
        shutil.copytree(dist, site)
        write_tone(os.path.join(site, "qr-bgm.wav"))

        frames = os.path.join(cls.work, "frames")
        subprocess.run([render, "--size", f"{WIDTH}x{HEIGHT}", "--seed", str(SEED),
                        "--passes", "1", "--png", frames],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.title = png.read_rgb_rows(os.path.join(frames, "title.png"))[2]
        cls.first_figure = png.read_rgb_rows(os.path.join(frames, "pass-0001.png"))[2]

        handler = functools.partial(QuietHandler, directory=site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = f"http://127.0.0.1:{cls.server.server_address[1]}/index.html?seed={SEED}"
        cls.browser = devtools.Browser(WIDTH, HEIGHT)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open_ready_page(self):
        page = self.browser.open(self.url)
        self.addCleanup(page.close)
        self.addCleanup(lambda: self.assertEqual(page.errors(), [], "errors on the page"))
        page.wait_for("document.body.dataset.state === 'ready'")
        return page

    def start_show(self, page):
        page.click(WIDTH // 2, HEIGHT // 2)
        page.wait_for("document.body.dataset.state === 'showing'")

    def screen(self, page):
        width, height, rgba = page.canvas_pixels("#screen")
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        return rgb_rows(width, height, rgba)

    def wait_past_title(self, page):
        time.sleep(TITLE_SECONDS + 0.5)

    def state(self, page):
        return page.evaluate("document.body.dataset.state")

    def test_start_screen_waits_for_a_click(self):
        page = self.open_ready_page()
        time.sleep(0.5)
        self.assertEqual(page.evaluate("""[
            document.getElementById('notice').hidden,
            document.getElementById('screen').hidden,
            document.getElementById('message').textContent.includes('Click to start'),
            document.fullscreenElement === null,
            document.getElementById('music').paused]"""), [False, True, True, True, True])
        self.assertEqual(self.state(page), "ready")

    def test_enter_or_space_on_the_start_button_starts_the_show(self):
        for name, key in (("Enter", ENTER), ("Space", SPACE)):
            with self.subTest(name):
                page = self.open_ready_page()
                # The button has the focus, and Tab finds it again from the
                # top of the page.
                self.assertEqual(page.evaluate("document.activeElement.outerHTML.slice(0, 7)"),
                                 "<button")
                page.evaluate("""(() => {
                    const heading = document.querySelector('h1');
                    heading.tabIndex = -1;
                    heading.focus();
                    heading.removeAttribute('tabindex');
                    return true;
                })()""")
                page.key(*TAB)
                self.assertEqual(page.evaluate("document.activeElement.id"), "start")
                page.key(*key)
                page.wait_for("document.body.dataset.state === 'showing'", timeout=5)
                self.assertTrue(page.evaluate("document.fullscreenElement !== null"))
                page.click(10, 10)
                page.wait_for("document.body.dataset.state === 'ended'")

    def test_page_describes_itself_and_has_icons_and_a_manifest(self):
        page = self.open_ready_page()
        self.assertGreater(len(page.evaluate(
            "document.querySelector('meta[name=description]').content")), 40)
        manifest = page.evaluate("""fetch(document.querySelector('link[rel=manifest]').href)
            .then(response => response.json())""")
        self.assertEqual((manifest["name"], manifest["display"], manifest["theme_color"]),
                         ("QUIRANDEL", "fullscreen", "#000040"))
        # Every icon the page and its manifest name decodes at its stated size.
        icons = page.evaluate("""[...document.querySelectorAll('link[rel~=icon]')].map(
            link => [link.href, link.sizes.value || 'any'])""")
        icons += [[src["src"], src["sizes"]] for src in manifest["icons"]]
        self.assertGreaterEqual(len(icons), 4)
        for href, sizes in icons:
            with self.subTest(href):
                width = page.evaluate(f"""new Promise(resolve => {{
                    const image = new Image();
                    image.onload = () => resolve(image.naturalWidth);
                    image.onerror = () => resolve(0);
                    image.src = new URL({href!r}, location.href).href;
                }})""")
                self.assertGreater(width, 0, f"{href} does not load as an image")
                if sizes != "any":
                    self.assertEqual(f"{width}x{width}", sizes)

    def test_touch_screens_are_told_to_tap(self):
        page = self.browser.open("about:blank")
        self.addCleanup(page.close)
        page.command("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        page.navigate(self.url)
        page.wait_for("document.body.dataset.state === 'ready'")
        self.assertTrue(page.evaluate(
            "document.getElementById('message').textContent.startsWith('Tap to start')"),
            page.evaluate("document.getElementById('message').textContent"))

    def test_show_draws_what_the_offline_renderer_draws(self):
        page = self.open_ready_page()
        # Every time the music's end loops back to its start.
        page.evaluate("""window.musicLoops = 0;
            document.getElementById('music').addEventListener(
                'seeked', () => { window.musicLoops += 1; }); true""")
        self.start_show(page)
        self.assertTrue(page.evaluate("document.fullscreenElement !== null"))

        # The title card: it is on the canvas by the time the page shows it.
        title = self.screen(page)
        caption_rows = [y for y, row in enumerate(self.title) if not is_plain(row)]
        self.assertTrue(caption_rows, "the offline renderer drew no captions")
        for y, (row, expected) in enumerate(zip(title, self.title)):
            if is_plain(expected) and is_plain(row):
                self.assertEqual(row, expected, f"backdrop row {y} differs")
            elif is_plain(expected):
                near = min(abs(y - c) for c in caption_rows)
                self.assertLessEqual(near, CAPTION_ROW_SLACK,
                                     f"row {y}: something drawn far from any caption")
        gold_rows = {y for y, row in enumerate(title) if GOLD in pixels_of(row)}
        for band in bands(caption_rows):
            near = range(band[0] - CAPTION_ROW_SLACK, band[-1] + CAPTION_ROW_SLACK + 1)
            self.assertTrue(gold_rows.intersection(near),
                            f"no gold in the caption on rows {band[0]}-{band[-1]}")

        # The first figure, stroke by stroke: the same points as the offline
        # renderer's finished figure, more of them as it goes on.
        self.wait_past_title(page)
        first = figure_points(self.screen(page))
        time.sleep(1)
        later = figure_points(self.screen(page))
        finished = figure_points(self.first_figure)
        self.assertGreater(len(first), 0, "no figure after the title card")
        self.assertGreater(len(later), len(first), "the figure does not grow")
        self.assertLessEqual(later - finished, set(), "points the offline figure lacks")

        self.assertEqual(page.evaluate("""[
            document.getElementById('music').loop,
            document.getElementById('music').paused,
            window.musicLoops > 0]"""), [True, False, True])

    def test_click_key_and_leaving_full_screen_end_the_show(self):
        page = self.open_ready_page()
        endings = [
            ("a click", lambda: page.click(10, 10)),
            ("a character key", lambda: page.key(*LETTER_A)),
            # What the browser makes of Escape, which it keeps for itself.
            ("leaving full screen", lambda: page.evaluate("document.exitFullscreen()")),
        ]
        # Each show after the first is watched again from the end page.
        for name, end in endings:
            with self.subTest(name):
                self.start_show(page)
                # A key that types nothing, then the ending one.
                page.key(*ARROW_LEFT)
                self.wait_past_title(page)
                self.assertEqual(self.state(page), "showing", "an arrow key ended the show")
                end()
                page.wait_for("document.body.dataset.state !== 'showing'")
                self.assertEqual(page.evaluate("""[
                    document.body.dataset.state,
                    document.getElementById('music').paused,
                    document.fullscreenElement === null,
                    document.getElementById('screen').style.cursor !== 'none',
                    document.getElementById('message').textContent.includes('watch it again')]"""),
                    ["ended", True, True, True, True])

    def test_second_tab_is_refused(self):
        first = self.open_ready_page()
        self.start_show(first)
        second = self.open_ready_page()
        second.click(WIDTH // 2, HEIGHT // 2)
        second.wait_for("document.body.dataset.state === 'refused'")
        self.assertTrue(second.evaluate(
            "document.getElementById('message').textContent.includes('another tab')"))
        self.assertTrue(second.evaluate("document.fullscreenElement === null"))
        self.assertEqual(self.state(first), "showing")

    def test_hidden_page_pauses_the_figure(self):
        page = self.open_ready_page()
        # Counts what reaches the canvas; all tabs of a headless browser are
        # visible, so the page is told it is hidden.
        page.evaluate("""(() => {
            window.presents = 0;
            const put = CanvasRenderingContext2D.prototype.putImageData;
            CanvasRenderingContext2D.prototype.putImageData = function(...args) {
                window.presents += 1;
                return put.apply(this, args);
            };
            window.pageHidden = false;
            Object.defineProperty(document, 'hidden', {get: () => window.pageHidden});
            Object.defineProperty(document, 'visibilityState',
                {get: () => window.pageHidden ? 'hidden' : 'visible'});
            window.setPageHidden = (hidden) => {
                window.pageHidden = hidden;
                document.dispatchEvent(new Event('visibilitychange'));
            };
            return true;
        })()""")
        self.start_show(page)
        self.wait_past_title(page)

        def presents_over(seconds):
            before = page.evaluate("window.presents")
            time.sleep(seconds)
            return page.evaluate("window.presents") - before

        per_second = presents_over(1)
        self.assertGreater(per_second, 5, "the figure is not being drawn")
        page.evaluate("setPageHidden(true)")
        time.sleep(0.3)  # the pause under way ends
        self.assertLessEqual(presents_over(1.5), 1, "strokes were drawn while hidden")
        # At its usual pace again: a catch-up of the hidden 1.8 s would bring
        # about four times the usual number in the first half second, some at
        # once as the page is shown.
        before = page.evaluate("window.presents")
        page.evaluate("setPageHidden(false)")
        time.sleep(0.5)
        after = page.evaluate("window.presents") - before
        self.assertGreater(after, 0, "the figure did not go on")
        self.assertLessEqual(after, per_second * 0.5 * 1.5 + 3, "strokes came in a burst")

if __name__ == "__main__":
    unittest.main()
