"""The page in web/dist/ deployed wrongly, in headless Chromium: a file of the
show missing or damaged, or the page opened as a file. Each time the page
says within a few seconds, in a visitor's words, what went wrong and what
to do, and nothing meant for developers.

Needs QUIRANDEL_WEB_DIST (the built page).
"""

import functools
import http.server
import os
import shutil
import tempfile
import threading
import unittest

import devtools

WIDTH, HEIGHT = 640, 480
# What a failure must say within this many seconds.
SAYS_WITHIN = 5
# Words of the tools beneath, which mean nothing to a visitor.
DEVELOPER_WORDS = ("Aborted", "ASSERTIONS", "TypeError", "ReferenceError", "Failed to fetch")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def without(name):
    def change(site):
        os.remove(os.path.join(site, name))
    return change


def damaged_wasm(site):
    with open(os.path.join(site, "quirandel.wasm"), "r+b") as wasm:
        wasm.seek(64)
        wasm.write(b"\xff" * 256)


class BrokenDeploymentTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dist = os.environ.get("QUIRANDEL_WEB_DIST", "")
        if not os.path.isfile(os.path.join(cls.dist, "quirandel.wasm")):
            raise unittest.SkipTest(f"no page built in QUIRANDEL_WEB_DIST={cls.dist!r}")
        cls.browser = devtools.Browser(WIDTH, HEIGHT)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def site(self, change=None):
        """A copy of the page, changed by `change`."""
        work = tempfile.mkdtemp(prefix="quirandel-broken-page-")
        self.addCleanup(shutil.rmtree, work, True)
        site = os.path.join(work, "site")
        shutil.copytree(self.dist, site)
        if change:
            change(site)
        return site

    def served(self, site):
        handler = functools.partial(QuietHandler, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://127.0.0.1:{server.server_address[1]}/index.html"

    def expect_visitor_message(self, url, *advice):
        page = self.browser.open(url)
        self.addCleanup(page.close)
        page.wait_for("document.body.dataset.state === 'failed'", timeout=SAYS_WITHIN)
        text = page.evaluate("document.getElementById('message').textContent")
        self.assertTrue(page.evaluate("!document.getElementById('notice').hidden"))
        for word in DEVELOPER_WORDS:
            self.assertNotIn(word, text)
        for words in advice:
            self.assertIn(words, text)
        # Nothing offers to start a show that cannot run.
        self.assertTrue(page.evaluate("document.getElementById('start').hidden"))

    def test_missing_script(self):
        self.expect_visitor_message(self.served(self.site(without("quirandel.js"))),
                                    "could not be loaded", "Reload the page")

    def test_missing_wasm(self):
        self.expect_visitor_message(self.served(self.site(without("quirandel.wasm"))),
                                    "could not be loaded", "Reload the page")

    def test_damaged_wasm(self):
        self.expect_visitor_message(self.served(self.site(damaged_wasm)),
                                    "could not be loaded", "Reload the page")

    def test_opened_as_a_file(self):
        site = self.site()
        self.expect_visitor_message("file://" + os.path.join(site, "index.html"),
                                    "opened as a file", "over http")


if __name__ == "__main__":
    unittest.main()
