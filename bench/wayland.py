#!/usr/bin/env python3
"""The Wayland benchmark: the program's native Wayland backend on a private
headless sway (pixman renderer) beside its X11 backend on a private Xvfb with
openbox, in one run, at 1280x720 and 1920x1080 (--size WxH, repeatable,
replaces them).

    bench/wayland.py [--size WxH]... [--launches N] [--figures N] [PROGRAM]

At each size and on each window system:
- launch to title card, the median of N launches (7): on X11 from
  quirandel-desktop-probe (fork until the title's gold pixels can be read
  back, checked at every drawing operation); on Wayland from
  quirandel-wayland-probe (fork until the compositor presents a frame with
  gold in a band across the title: the screencopy protocol copies the band
  at every frame that changes it, and tells when the frame was presented);
- CPU of the program and of the server (sway, or Xvfb) per stroke while
  the first figure is drawn, in N starts (3), as each draws its figure
  with a pause of its own (30, 50 or 70 ms a stroke): the probe
  (quirandel-desktop-probe pace, quirandel-wayland-probe figure) finds the
  figure's pause from its strokes over 2 s soon after the title card (a
  drawing operation on X11, a frame sway drew with damage on Wayland), then
  stops watching (on sway, watching makes it draw every frame) and reads
  the CPU over 10 s. The start with the median CPU per stroke is shown,
  with its pause, what the show adds to the server per stroke (the
  server's CPU less its idle CPU), and program + server as a share of a
  core; then every start;
- peak RSS of the program (VmHWM), the largest; and the memory of program
  and server together in the middle of the window: the program's PSS plus
  what the server's PSS grew by since before any client came (the X11
  backend keeps the screen's picture in the X server, the Wayland one in a
  buffer it shares with sway), the largest;
- the server's CPU with no client drawing, over 5 s before the launches
  (sway spends some when idle, Xvfb next to none).
Everything runs as a user id of its own (sway refuses root; the program
allows one copy per user). Needs root for that, sway, Xvfb, openbox
and a Release build (PROGRAM defaults to build/apps/quirandel/quirandel).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

UID = 62000 + os.getpid() % 3000
TITLE_CARD_S = 3.0
CPU_WINDOW_S = 10.0
IDLE_WINDOW_S = 5.0


def as_user(argv):
    return ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", "--"] + argv


def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def pss_mb(pid):
    # Shared pages split between the processes that map them: the client's
    # shared-memory buffer counts once between the program and sway.
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return 0.0


def end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def probe_values(out):
    """A probe's "key value" lines."""
    return dict(line.split()[:2] for line in out.splitlines() if len(line.split()) >= 2)


def title_seconds(probe, where):
    values = probe_values(probe.stdout)
    if "title_s" not in values:
        sys.exit(f"wayland.py: the show did not come up on {where}: {probe.stderr.strip()}")
    return float(values["title_s"])


class Folder:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="quirandel-bench-")
        os.chmod(self.path, 0o755)
        self.home = os.path.join(self.path, "home")
        self.run = os.path.join(self.path, "run")
        for p in (self.home, self.run):
            os.mkdir(p, 0o700)
            os.chown(p, UID, UID)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Sway:
    def __init__(self, folder, width, height, probe):
        self.folder = folder
        self.probe = probe
        config = os.path.join(folder.path, "config")
        with open(config, "w") as f:
            f.write(f"xwayland disable\noutput HEADLESS-1 mode {width}x{height}\n")
        env = dict(os.environ, HOME=folder.home, XDG_RUNTIME_DIR=folder.run,
                   WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"):
            env.pop(name, None)
        self.process = subprocess.Popen(as_user(["sway", "-c", config]), env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.env is None:
            names = os.listdir(folder.run)
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            sock = [n for n in names if n.startswith("sway-ipc.")]
            if display and sock:
                self.env = dict(env, WAYLAND_DISPLAY=display[0],
                                SWAYSOCK=os.path.join(folder.run, sock[0]))
            time.sleep(0.05)
        if self.env is None:
            sys.exit("wayland.py: sway did not start")
        time.sleep(0.5)
        self.band = f"0,{int(height * 0.43)} {width}x{int(height * 0.06)}"

    def pid(self):
        return self.process.pid

    def launch(self, program):
        # As root, straight: the probe reads the compositor's output; the
        # program still runs as the user.
        run = subprocess.run([self.probe, "launch", self.band, "--"] + as_user([program]),
                             env=self.env, capture_output=True, text=True, timeout=60)
        return title_seconds(run, "sway")

    def figure_probe(self, program):
        return [self.probe, "figure", self.band, str(self.pid()), str(CPU_WINDOW_S),
                "--"] + as_user([program])

    def stop(self):
        end(self.process)


def figure_values(values):
    seconds = float(values["window_s"])
    return {"strokes": float(values["strokes"]), "seconds": seconds,
            "pause": float(values["pause_s"]), "program": float(values["cpu_program_s"]),
            "server": float(values["cpu_server_s"]), "rss": int(values["vmhwm_kb"]) / 1024}


class Xvfb:
    def __init__(self, folder, width, height, probe):
        self.folder = folder
        self.probe = probe
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = os.read(read, 16).decode().strip()
        os.close(read)
        self.env = dict(os.environ, DISPLAY=f":{number}", HOME=folder.home)
        for name in ("WAYLAND_DISPLAY", "SWAYSOCK", "XDG_RUNTIME_DIR"):
            self.env.pop(name, None)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def pid(self):
        return self.process.pid

    def launch(self, program):
        run = subprocess.run(as_user([self.probe, "launch", str(self.pid()), "--", program]),
                             env=self.env, capture_output=True, text=True, timeout=60)
        return title_seconds(run, "X11")

    def figure_probe(self, program):
        return [self.probe, "pace", str(self.pid()), str(CPU_WINDOW_S), "--"] + as_user([program])

    def stop(self):
        end(self.wm)
        end(self.process)


def child_of(pid, deadline):
    """The program a probe started: its first child."""
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        except OSError:
            pass
        time.sleep(0.01)
    sys.exit("wayland.py: the probe started no program")


def figure_load(server, program, server_pss):
    """One start drawing its first figure, watched by the server's probe:
    the strokes, the pause, the CPU of program and server per stroke, peak
    RSS, and the memory of program and server together (the program's PSS
    plus what the server's PSS grew by since before any client came: the
    X11 backend keeps the screen's picture in the X server, the Wayland one
    in a buffer it shares with sway) in the middle of the window."""
    start = time.monotonic()
    probe = subprocess.Popen(server.figure_probe(program), env=server.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    pid = child_of(probe.pid, start + 10)
    time.sleep(max(0.0, start + TITLE_CARD_S + 1 + CPU_WINDOW_S * 0.8 - time.monotonic()))
    together = pss_mb(pid) + pss_mb(server.pid()) - server_pss
    out, err = probe.communicate(timeout=120)
    values = probe_values(out)
    if "strokes" not in values:
        sys.exit(f"wayland.py: the probe saw no figure: {err.strip()}")
    load = figure_values(values)
    load["together"] = together
    return load


def idle_load(server):
    before = cpu_seconds(server.pid())
    time.sleep(IDLE_WINDOW_S)
    return (cpu_seconds(server.pid()) - before) / IDLE_WINDOW_S * 100


def measure(server, program, launches, figures):
    # The server's own memory before any client came.
    server_pss = pss_mb(server.pid())
    idle = idle_load(server)
    titles = []
    for _ in range(launches):
        titles.append(server.launch(program) * 1000)
        time.sleep(0.5)
    # Each start draws its first figure with a pause of its own (30, 50 or
    # 70 ms a stroke): per stroke, the median of several.
    loads = sorted((figure_load(server, program, server_pss) for _ in range(figures)),
                   key=lambda load: (load["program"] + load["server"]) / load["strokes"])
    for load in loads:
        load["sum"] = (load["program"] + load["server"]) / load["seconds"] * 100
        # What the show adds to the server: sway spends some when idle.
        load["added"] = (load["server"] - idle / 100 * load["seconds"]) / load["strokes"]
    return {"title": statistics.median(titles), "low": min(titles), "high": max(titles),
            "median": loads[len(loads) // 2], "loads": loads,
            "rss": max(load["rss"] for load in loads),
            "together": max(load["together"] for load in loads), "idle": idle}


def main():
    args = sys.argv[1:]
    sizes, launches, figures = [], 7, 3
    while args and args[0].startswith("--"):
        if args[0] == "--size":
            sizes.append(args[1])
        elif args[0] == "--launches":
            launches = int(args[1])
        elif args[0] == "--figures":
            figures = int(args[1])
        args = args[2:]
    sizes = sizes or ["1280x720", "1920x1080"]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("QUIRANDEL_BUILD_DIR", os.path.join(root, "build"))
    program = args[0] if args else os.path.join(build, "apps/quirandel/quirandel")
    probe = os.path.join(build, "bench/quirandel-desktop-probe")
    wayland_probe = os.path.join(build, "bench/quirandel-wayland-probe")
    if os.geteuid() != 0:
        sys.exit("wayland.py: runs the program and sway as a user of their own: start it as root")
    print(f"machine: {os.cpu_count()} cores; program: {program}")
    print(f"{'size':>10} {'system':>8} {'title card ms (range)':>24} {'pause ms':>9} "
          f"{'program ms/stroke':>18} {'server ms/stroke':>17} {'added ms/stroke':>16} "
          f"{'sum %':>6} {'peak RSS MB':>12} {'+ server PSS MB':>16} {'server idle %':>14}")
    for size in sizes:
        width, height = (int(v) for v in size.split("x"))
        for name, make in (("X11", lambda f: Xvfb(f, width, height, probe)),
                           ("Wayland", lambda f: Sway(f, width, height, wayland_probe))):
            folder = Folder()
            server = make(folder)
            try:
                r = measure(server, program, launches, figures)
            finally:
                server.stop()
                folder.remove()
            m = r["median"]
            starts = "; ".join(
                f"{load['pause'] * 1000:.0f} ms: {load['program'] / load['strokes'] * 1000:.3f}"
                f" + {load['server'] / load['strokes'] * 1000:.3f}"
                f" ({load['added'] * 1000:.3f}), {load['sum']:.2f} %" for load in r["loads"])
            print(f"{size:>10} {name:>8} {r['title']:>8.1f} ({r['low']:.1f}-{r['high']:.1f})"
                  f"{'':>4} {m['pause'] * 1000:>9.1f} {m['program'] / m['strokes'] * 1000:>18.3f}"
                  f" {m['server'] / m['strokes'] * 1000:>17.3f} {m['added'] * 1000:>16.3f}"
                  f" {m['sum']:>6.2f} {r['rss']:>12.1f} {r['together']:>16.1f}"
                  f" {r['idle']:>14.2f}   starts: {starts}", flush=True)

if __name__ == "__main__":
    main()
