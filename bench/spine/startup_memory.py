#!/usr/bin/env python3
"""Start-up time and memory of `orvane` against a bare WebKitGTK page, and the
bridge's round-trip latency in the real GTK window.

Run inside a display and a D-Bus session (run.sh does both). Prints one line
per figure; nothing is asserted.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
BUILD = os.environ.get("ORVANE_BUILD_DIR", os.path.join(ROOT, "build"))
ORVANE = os.path.join(BUILD, "src/orvane")
BARE = os.path.join(BUILD, "bench/spine/bare-webkit")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))

BARE_PAGE = """<!doctype html><html lang="tr"><head><meta charset="utf-8"><title>Orvane</title>
<style>body{font-family:system-ui;margin:12vh auto;max-width:36rem}h1{color:#1f6feb}</style></head>
<body><h1>Orvane</h1><p>Orvane masaüstü e-posta uygulaması</p></body></html>"""


def env_for(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", ORVANE_CONFIG_DIR=home + "/config", NO_AT_BRIDGE="1",
               WEBKIT_DISABLE_COMPOSITING_MODE="1", ORVANE_TRACE="1")
    return env


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    children = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                parts = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{d}/comm") as f:
                comm = f.read().strip()
            children.setdefault(int(parts[1]), []).append((int(d), comm))
        except OSError:
            continue
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c, comm in children.get(p, []):
            out.append((c, comm))
            todo.append(c)
    return out


def one_run(argv):
    home = tempfile.mkdtemp(prefix="orvane-bench-")
    t0 = time.monotonic() * 1000
    proc = subprocess.Popen(argv, env=env_for(home), stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    loaded = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        if "page-loaded" in line:
            loaded = float(line.split()[1]) - t0
            break
    time.sleep(2.0)  # let the page settle before measuring memory
    host = pss_kib(proc.pid)
    web = sum(pss_kib(p) for p, c in descendants(proc.pid) if c.startswith("WebKitWebProces"))
    net = sum(pss_kib(p) for p, c in descendants(proc.pid) if c.startswith("WebKitNetworkPr"))
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
    return loaded, host, web, net


def summary(name, runs):
    loads = [r[0] for r in runs if r[0] is not None]
    med = lambda xs: statistics.median(xs) if xs else float("nan")
    res = {"load_ms": med(loads), "host_kib": med([r[1] for r in runs]), "web_kib": med([r[2] for r in runs]),
           "net_kib": med([r[3] for r in runs])}
    print(f"{name}: start→page loaded {res['load_ms']:.0f} ms (median of {len(loads)}), "
          f"PSS host {res['host_kib'] / 1024:.1f} MiB, web process {res['web_kib'] / 1024:.1f} MiB, "
          f"network process {res['net_kib'] / 1024:.1f} MiB")
    return res


def webdriver_latency(calls=2000):
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../lib"))
    from gtk_driver import Driver  # imported here: it takes its helpers from this module

    drv = Driver(env_for(tempfile.mkdtemp(prefix="orvane-bench-wd-")), timeout=120)
    try:
        drv.start()
        paint = drv.run("""const done = arguments[arguments.length - 1];
          const t0 = Date.now();
          (function poll() {
            const p = performance.getEntriesByType('paint').map(e => [e.name, e.startTime]);
            const screen = document.querySelector('[data-screen]');
            if ((p.length && screen) || Date.now() - t0 > 15000) done({paint: p, screen: screen ? performance.now() : null});
            else setTimeout(poll, 20);
          })();""")
        parts = ", ".join(f"{n} {t:.0f} ms" for n, t in paint["paint"]) or "no paint entries"
        print(f"GTK window, navigation to: {parts}; first screen standing by {paint['screen'] or float('nan'):.0f} ms")
        script = """const done = arguments[arguments.length - 1]; const n = arguments[0];
        (async () => { const u = new URL('ipc/has_busy_windows', location.href); const t = [];
          for (let i = 0; i < 50; i++) await fetch(u, {method: 'POST', body: '{}'});
          const all0 = performance.now();
          for (let i = 0; i < n; i++) { const a = performance.now();
            await fetch(u, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'}).then(r => r.json());
            t.push(performance.now() - a); }
          const mean = (performance.now() - all0) / n;
          t.sort((x, y) => x - y); done([t[Math.floor(n * 0.5)], t[Math.floor(n * 0.99)], t[n - 1], mean]); })();"""
        p50, p99, worst, mean = drv.run(script, calls)
        print(f"bridge round trip (GTK window, {calls} calls of has_busy_windows): mean {mean:.3f} ms, p50 {p50:.3f} ms, p99 {p99:.3f} ms, max {worst:.3f} ms (the page's clock ticks in whole ms)")
    finally:
        drv.close()


def main():
    page = os.path.join(tempfile.mkdtemp(prefix="orvane-bare-"), "index.html")
    with open(page, "w") as f:
        f.write(BARE_PAGE)
    runs_o, runs_b = [], []
    for _ in range(RUNS):  # interleaved, so both see the same machine
        runs_o.append(one_run([ORVANE]))
        runs_b.append(one_run([BARE, page]))
    o = summary("orvane", runs_o)
    b = summary("bare WebKitGTK page", runs_b)
    print(f"ratio orvane/bare: start {o['load_ms'] / b['load_ms']:.2f}, host PSS {o['host_kib'] / b['host_kib']:.2f}, "
          f"web process PSS {o['web_kib'] / max(b['web_kib'], 1):.2f}")
    if os.path.exists("/usr/bin/WebKitWebDriver"):
        webdriver_latency()


if __name__ == "__main__":
    sys.exit(main())
