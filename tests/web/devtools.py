"""A small DevTools client for Chromium's headless shell, on the standard
library only: the browser is started with --remote-debugging-pipe and speaks
JSON messages, each ended by a NUL byte, on its descriptors 3 (commands in)
and 4 (answers and events out). No port, no websocket.
"""

import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

HEADLESS_SHELL = "/usr/lib/chromium/chromium-headless-shell"


class DevToolsError(RuntimeError):
    pass


class Browser:
    """One headless browser with its own profile; tabs are Page objects."""

    def __init__(self, width, height):
        self.profile = tempfile.mkdtemp(prefix="quirandel-browser-")
        commands_read, commands_write = os.pipe()
        answers_read, answers_write = os.pipe()
        # Copies far from 3 and 4, so putting them there in the child cannot
        # overwrite one with the other.
        child_in = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(answers_write, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(commands_read)
        os.close(answers_write)

        def give_pipes():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        args = [
            HEADLESS_SHELL,
            "--remote-debugging-pipe",
            # CI runs as root, where the sandbox cannot start.
            "--no-sandbox",
            # Containers often give /dev/shm only a few megabytes.
            "--disable-dev-shm-usage",
            "--user-data-dir=" + self.profile,
            f"--window-size={width},{height}",
            "--mute-audio",
            "--no-first-run",
            "--hide-scrollbars",
            "about:blank",
        ]
        # The browser's own chatter (GPU, D-Bus) goes to a file kept for a
        # failure's report.
        self.log_path = os.path.join(self.profile, "browser.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                close_fds=False, preexec_fn=give_pipes)
        os.close(child_in)
        os.close(child_out)
        self._out = commands_write
        self._in = answers_read
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def close(self):
        try:
            self.command("Browser.close", timeout=5)
        except (DevToolsError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._out)
        os.close(self._in)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def command(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._out, data):]
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise DevToolsError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise DevToolsError("the browser did not answer in time")
            ready, _, _ = select.select([self._in], [], [], left)
            if ready:
                chunk = os.read(self._in, 1 << 20)
                if not chunk:
                    raise DevToolsError("the browser closed its pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        """A new tab showing `url`, once its document has loaded."""
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.command("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session, target)
        # Reports the page's uncaught errors as events (Page.errors).
        page.command("Runtime.enable")
        page.navigate(url)
        return page


class Page:
    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target

    def command(self, method, params=None, timeout=30):
        return self.browser.command(method, params, session=self.session, timeout=timeout)

    def errors(self):
        """The page's uncaught exceptions and rejections so far."""
        found = []
        for event in self.browser.events:
            if event.get("sessionId") == self.session and \
                    event["method"] == "Runtime.exceptionThrown":
                details = event["params"]["exceptionDetails"]
                found.append(details.get("exception", {}).get("description")
                             or details.get("text"))
        return found

    def navigate(self, url):
        self.command("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete'")

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression (promises are awaited)."""
        result = self.command("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True,
        }, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise DevToolsError(f"{expression!r} threw: {text}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, interval=0.05):
        """Polls until the expression is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise DevToolsError(f"still false after {timeout} s: {expression}")
            time.sleep(interval)

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self.command("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": button, "clickCount": 1,
            })

    def key(self, key, code, virtual_key, text=None):
        """One key press and release; `text` for keys that type a character."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": virtual_key}
        if text:
            down["text"] = text
        self.command("Input.dispatchKeyEvent", down)
        self.command("Input.dispatchKeyEvent", {
            "type": "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": virtual_key,
        })

    def canvas_pixels(self, selector="canvas"):
        """(width, height, RGBA bytes) of a canvas as the page drew it."""
        value = self.evaluate(f"""(() => {{
            const canvas = document.querySelector({json.dumps(selector)});
            const data = canvas.getContext('2d').getImageData(
                0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < data.length; i += 0x8000)
                text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
            return [canvas.width, canvas.height, btoa(text)];
        }})()""")
        width, height, encoded = value
        return width, height, base64.b64decode(encoded)

    def screenshot(self, path):
        data = self.command("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        self.browser.command("Target.closeTarget", {"targetId": self.target})
