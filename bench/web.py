#!/usr/bin/env python3
"""The page's benchmark: its size, its start-up and the browser's CPU while
a figure is drawn, in Chromium's headless shell at 1920x1080.

    bench/web.py [--runs N] [--seconds S] [--dist DIR]

- sizes: quirandel.wasm and quirandel.js raw, gzip -9 and brotli (what a
  static host sends compressed), and the whole folder;
- start-up, N fresh tabs with the HTTP cache off: navigation to the start
  screen being ready (page, module and font loaded), and the start click to
  the frame that shows the title card; their sum is navigation to title
  card without the time a person takes to click. Times are the page's own
  (performance.now(), the click's timeStamp), marked by a script the
  DevTools protocol adds to each new document;
- CPU: one show, from 0.5 s after the title card for S seconds of its first
  figure: the page's own share from the DevTools protocol's Performance
  metrics (ScriptDuration: its JavaScript, the show's WebAssembly and the
  canvas calls they make; TaskDuration: everything on the page's main
  thread), and the time on the CPU of every process of the browser from
  /proc/<pid>/schedstat, by the process's --type (the page's renderer with
  its compositor and raster threads, the GPU process, the browser itself);
  each also per stroke (a stroke is one present, counted by the page).
  Then the same for a reference page that only puts a box of the show's
  mean size at the show's pace: what the browser spends on any canvas
  animation of that kind, the floor under the show's figures.

Builds web/dist/ with the web preset when it is missing. Nothing here is a
test: the figures go to docs/performance.md.
"""

import argparse
import base64
import functools
import gzip
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import devtools  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
TITLE_SECONDS = 3

MARKS = """
window.benchMarks = {};
new MutationObserver(() => {
    const state = document.body && document.body.dataset.state;
    if (!state || state in benchMarks) return;
    benchMarks[state] = performance.now();
    // The title card is drawn before the show first waits; the frame after
    // that shows it.
    if (state === 'showing') requestAnimationFrame(() => { benchMarks.title = performance.now(); });
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-state']});
document.addEventListener('click', (event) => { benchMarks.click = event.timeStamp; }, true);
"""

# A present puts a large box in bands, all at once: one stroke, one present.
COUNT_PRESENTS = """(() => {
    window.presents = 0;
    window.boxes = [0, 0];
    let last = -1;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function(image, ...args) {
        const now = performance.now();
        if (now - last > 1) window.presents += 1;
        last = now;
        boxes[0] += image.width;
        boxes[1] += image.height;
        return put.call(this, image, ...args);
    };
    return true;
})()"""

# The floor: a page that only puts a box of the show's mean size, at the
# show's pace, somewhere new each time. Whatever the browser spends on it
# (painting, compositing) any canvas animation at that pace spends.
REFERENCE_PAGE = """<!DOCTYPE html>
<body style="margin:0;overflow:hidden;background:#000">
<canvas style="position:fixed;left:0;top:0;width:100%;height:100%"></canvas>
<script>
const canvas = document.querySelector('canvas');
canvas.width = innerWidth;
canvas.height = innerHeight;
const context = canvas.getContext('2d', {alpha: false});
const box = new ImageData(BOX_WIDTH, BOX_HEIGHT);
box.data.fill(255);
window.presents = 0;
function put() {
    const n = window.presents++;
    context.putImageData(box, (n * 37) % (canvas.width - BOX_WIDTH),
                         (n * 53) % (canvas.height - BOX_HEIGHT));
}
setInterval(put, PAUSE_MS);
</script>
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def compressed_sizes(path):
    with open(path, "rb") as file:
        data = file.read()
    sizes = {"raw": len(data), "gzip -9": len(gzip.compress(data, 9))}
    try:
        import brotli
        sizes["brotli"] = len(brotli.compress(data))
    except ImportError:
        pass
    return sizes


def report_sizes(dist):
    print("sizes")
    for name in ("quirandel.wasm", "quirandel.js"):
        sizes = compressed_sizes(os.path.join(dist, name))
        text = ", ".join(f"{kind} {size / 1000:.1f} KB" for kind, size in sizes.items())
        print(f"  {name}: {text}")
    total = sum(os.path.getsize(os.path.join(dist, f)) for f in os.listdir(dist))
    print(f"  web/dist/ in all ({len(os.listdir(dist))} files): {total / 1000:.1f} KB")


def startup_run(browser, url):
    page = browser.open("about:blank")
    try:
        page.command("Network.enable")
        page.command("Network.setCacheDisabled", {"cacheDisabled": True})
        page.command("Page.enable")
        page.command("Page.addScriptToEvaluateOnNewDocument", {"source": MARKS})
        page.navigate(url)
        page.wait_for("document.body.dataset.state === 'ready'", interval=0.01)
        page.click(WIDTH // 2, HEIGHT // 2)
        marks = page.wait_for("benchMarks.title !== undefined && benchMarks", interval=0.01)
        page.click(10, 10)
        page.wait_for("document.body.dataset.state === 'ended'", timeout=TITLE_SECONDS + 10)
        return marks["ready"], marks["title"] - marks["click"]
    finally:
        page.close()


def report_startup(browser, url, runs):
    ready, title = [], []
    for _ in range(runs):
        r, t = startup_run(browser, url)
        ready.append(r)
        title.append(t)
    total = [r + t for r, t in zip(ready, title)]
    print(f"start-up, {runs} fresh tabs, HTTP cache off (median, range)")
    for name, values in (("navigation to start screen ready", ready),
                         ("start click to title card frame", title),
                         ("navigation to title card, less the click", total)):
        print(f"  {name}: {statistics.median(values):.1f} ms "
              f"({min(values):.1f}-{max(values):.1f})")


def process_tree(root):
    """The browser's processes: pid -> its --type (or 'browser')."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                ppid = int(file.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        try:
            # Chromium retitles its children: their arguments become one
            # string with spaces.
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                args = file.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        kind = "browser"
        for arg in args:
            if arg.startswith(b"--type="):
                kind = arg[len(b"--type="):].decode()
                if kind == "utility":
                    for sub in args:
                        if sub.startswith(b"--utility-sub-type="):
                            kind = "utility " + sub.split(b"=", 1)[1].decode().split(".")[-1]
        found[pid] = kind
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(pid):
    """Time on the CPU of each thread of a process, by thread id."""
    spent = {}
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return spent
    for tid in threads:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as file:
                ns = int(file.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as file:
                name = file.read().strip()
        except (OSError, ValueError, IndexError):
            continue
        spent[int(tid)] = (name, ns / 1e9)
    return spent


def cpu_between(before, after):
    """(process kind, thread name) -> seconds spent between two samples,
    the renderer's threads one by one, other processes as a whole."""
    spent = {}
    for pid, (kind, threads) in after.items():
        for tid, (name, seconds) in threads.items():
            earlier = before.get(pid, (kind, {}))[1].get(tid, (name, 0.0))[1]
            key = (kind, "main thread" if tid == pid else name) if kind == "renderer" else (kind, "")
            spent[key] = spent.get(key, 0.0) + seconds - earlier
    return spent


def sample_cpu(browser):
    return {pid: (kind, cpu_seconds(pid))
            for pid, kind in process_tree(browser.process.pid).items()}


def main_thread_metrics(page):
    metrics = page.command("Performance.getMetrics")["metrics"]
    return {m["name"]: m["value"] for m in metrics}


def report_cpu(browser, url, seconds):
    page = browser.open(url)
    try:
        page.wait_for("document.body.dataset.state === 'ready'")
        page.evaluate(COUNT_PRESENTS)
        page.command("Performance.enable")
        page.click(WIDTH // 2, HEIGHT // 2)
        page.wait_for("document.body.dataset.state === 'showing'")
        time.sleep(TITLE_SECONDS + 0.5)
        before = sample_cpu(browser)
        metrics_before = main_thread_metrics(page)
        presents_before = page.evaluate("window.presents")
        boxes_before = page.evaluate("window.boxes")
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        strokes = page.evaluate("window.presents") - presents_before
        boxes = [b - a for a, b in zip(boxes_before, page.evaluate("window.boxes"))]
        metrics = main_thread_metrics(page)
        spent = cpu_between(before, sample_cpu(browser))
        page.click(10, 10)
        page.wait_for("document.body.dataset.state === 'ended'")
    finally:
        page.close()
    pause = elapsed / strokes * 1000 if strokes else float("nan")
    presents = page_presents(boxes, strokes)
    print(f"CPU while the first figure is drawn, {elapsed:.1f} s, {strokes} strokes "
          f"(one every {pause:.1f} ms), mean box {presents[0]}x{presents[1]} pixels")
    report_spent(metrics_before, metrics, spent, elapsed, strokes)
    return round(pause), presents


def page_presents(boxes, strokes):
    """The mean width and height of what the show put, after the clears."""
    calls = max(strokes, 1)
    return max(1, round(boxes[0] / calls)), max(1, round(boxes[1] / calls))


def report_spent(metrics_before, metrics, spent, elapsed, strokes):
    # The page's own scripts by its metrics: its JavaScript, the show's
    # WebAssembly and the canvas calls they make. Then every thread of the
    # page's renderer (the main thread also styles, lays out and paints;
    # the compositor's threads composite and raster) and the other
    # processes whole.
    rows = [("page scripts", metrics["ScriptDuration"] - metrics_before["ScriptDuration"])]
    rows += [(f"{kind} {thread}".strip(), cpu)
             for (kind, thread), cpu in sorted(spent.items(), key=lambda item: -item[1])
             if cpu >= 0.0005]
    rows.append(("all processes", sum(spent.values())))
    for name, cpu in rows:
        print(f"  {name}: {cpu:.3f} s = {cpu / elapsed * 100:.2f} % of one core"
              f" = {cpu / max(strokes, 1) * 1000:.3f} ms per stroke")


def report_reference(browser, pause_ms, box, seconds):
    html = (REFERENCE_PAGE.replace("BOX_WIDTH", str(box[0]))
            .replace("BOX_HEIGHT", str(box[1])).replace("PAUSE_MS", str(pause_ms)))
    page = browser.open("data:text/html;base64," + base64.b64encode(html.encode()).decode())
    try:
        page.command("Performance.enable")
        time.sleep(1)
        before = sample_cpu(browser)
        metrics_before = main_thread_metrics(page)
        presents_before = page.evaluate("window.presents")
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        presents = page.evaluate("window.presents") - presents_before
        metrics = main_thread_metrics(page)
        spent = cpu_between(before, sample_cpu(browser))
    finally:
        page.close()
    print(f"reference page: a {box[0]}x{box[1]} box put every {pause_ms} ms, "
          f"{elapsed:.1f} s, {presents} puts")
    report_spent(metrics_before, metrics, spent, elapsed, presents)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--dist", default=os.path.join(ROOT, "web", "dist"))
    options = parser.parse_args()

    if not os.path.isfile(os.path.join(options.dist, "quirandel.wasm")):
        subprocess.run(["cmake", "--preset", "web"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "web"], cwd=ROOT, check=True)

    with open("/proc/cpuinfo") as file:
        cores = sum(1 for line in file if line.startswith("processor"))
    version = subprocess.run([devtools.HEADLESS_SHELL, "--version"], capture_output=True,
                             text=True).stdout.strip()
    print(f"machine: {cores} cores; {os.uname().sysname} {os.uname().release}")
    print(f"browser: {version}, {WIDTH}x{HEIGHT}, device pixel ratio 1")
    report_sizes(options.dist)

    handler = functools.partial(QuietHandler, directory=options.dist)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    try:
        with devtools.Browser(WIDTH, HEIGHT) as browser:
            report_startup(browser, url, options.runs)
            pause, box = report_cpu(browser, url, options.seconds)
            report_reference(browser, pause, box, options.seconds)
    finally:
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
