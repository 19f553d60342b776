#!/usr/bin/env python3
"""A compose panel into a compose window of its own, in the real GTK program
(WebKitWebDriver drives it against a demo orvane-server): the time from the
click on "Ayrı pencerede aç" in the main window to the compose window's editor
standing ready, and the PSS of the program with one compose window open
against none.

    bench/compose/run-gtk.sh [--runs N]

How it is measured. Both pages read the same clock, the machine's wall clock
(Date.now() in each page; the script's own time.time() for the moment it sees
the window's handle). Each run: in the main window a fresh panel is opened
and given a subject by typing into it through the driver; then a script in
the main page reads Date.now() and clicks the panel's "Ayrı pencerede aç"
button in the same turn. The script polls the driver's window handles every
10 ms, switches to the new one at once and starts a poll there (every
animation frame) for the editor ("Posta metni") to be laid out in the panel
that fills the window with the subject in place; the moment it sees that, it
reads Date.now() again. "Ready" is the difference. The compose page's
performance.timeOrigin (when its navigation started) splits that into the
host's part (window and web view made, page asked for) and the page's part.
When the page is already ready at the first look (the driver came too late
to see the moment), the run counts as an upper bound and is reported as such.
Between runs the compose window is closed through its own "Kapat" →
"Kaydetmeden kapat".

Memory: PSS (from /proc/PID/smaps_rollup) of the host, all of its web
processes and its network process, 2 s after the mail screen stood (no compose
window), 2 s after one compose window stood ready, and 2 s after that window
closed again.

Needs a built tree (ORVANE_BUILD_DIR, default build/). Prints figures;
asserts nothing.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../lib"))
import gtk_driver as g  # noqa: E402  (the driver, the server, sign-in and PSS)

args = sys.argv[1:]
RUNS = int(args[args.index("--runs") + 1]) if "--runs" in args else 10
SETTLE_S = 2.0

OPEN_PANEL = """const done = arguments[arguments.length - 1];
  document.querySelector('button.new-message').click();
  const t0 = Date.now();
  (function poll() {
    const p = document.querySelector('.compose-panel .compose-subject input');
    if (p) done(true); else if (Date.now() - t0 > 10000) done(false); else setTimeout(poll, 20);
  })();"""

POP_OUT = """const b = document.querySelector('.compose-panel button[title="Ayrı pencerede aç"]');
  if (!b) return null;
  const t0 = Date.now(); b.click(); return t0;"""

READY = """const done = arguments[arguments.length - 1]; const subject = arguments[0];
  const ready = () => {
    const p = document.querySelector('.compose-panel.fill');
    const ed = p && p.querySelector('[aria-label="Posta metni"]');
    const s = p && p.querySelector('.compose-subject input');
    return !!(ed && s && s.value === subject && ed.getBoundingClientRect().height > 0);
  };
  const first = ready();
  const t0 = Date.now();
  (function poll() {
    if (ready() || first) {
      const now = Date.now();
      const mark = performance.getEntriesByName('orvane-screen')[0];
      done({at: now, late: first, origin: performance.timeOrigin, screen: mark ? performance.timeOrigin + mark.startTime : null});
    } else if (Date.now() - t0 > 30000) done(null);
    else requestAnimationFrame(poll);
  })();"""

CLOSE_PANEL = """const done = arguments[arguments.length - 1];
  document.querySelector('.compose-panel.fill button[title="Kapat"]').click();
  const t0 = Date.now();
  // Answer before the click: the window closes itself right after it.
  (function poll() {
    const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Kaydetmeden kapat');
    if (b) { done(true); setTimeout(() => b.click(), 0); } else if (Date.now() - t0 > 10000) done(false); else setTimeout(poll, 20);
  })();"""


def pct(xs, q):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(len(xs) * q))]


def mib(kib):
    return kib / 1024


def pss_line(what, p):
    total = p["host"] + p["web"] + p["net"]
    return (f"PSS {what}: host {mib(p['host']):.1f} MiB, web processes {mib(p['web']):.1f} MiB, "
            f"network process {mib(p['net']):.1f} MiB, total {mib(total):.1f} MiB")


def main():
    data = tempfile.mkdtemp(prefix="orvane-bench-compose-")
    server, url = g.start_server(data)
    home = tempfile.mkdtemp(prefix="orvane-bench-compose-home-")
    drv = g.Driver(g.server_env(home, data, url), timeout=120)

    def screen(name):
        end = time.monotonic() + 30
        while time.monotonic() < end:
            if drv.sync("const s = document.querySelector('[data-screen]'); return s && s.getAttribute('data-screen');") == name:
                return
            time.sleep(0.05)
        raise SystemExit(f"the {name} screen did not come")

    def new_handle(known, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            hs = drv.s("GET", "/window/handles")
            extra = [h for h in hs if h not in known]
            if extra:
                return extra[0], time.time() * 1000
            time.sleep(0.01)
        raise SystemExit("no compose window appeared")

    def wait_gone(handle, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if handle not in drv.s("GET", "/window/handles"):
                return
            time.sleep(0.05)
        raise SystemExit("the compose window did not close")

    def open_compose(main, n):
        """One pop-out: answers the timings of run n and the compose window's handle."""
        drv.s("POST", "/window", {"handle": main})
        if not drv.run(OPEN_PANEL):
            raise SystemExit("no compose panel opened")
        subject = f"Ölçüm {n} {time.time():.0f}"
        el = list(drv.s("POST", "/element", {"using": "css selector", "value": ".compose-panel .compose-subject input"}).values())[0]
        drv.s("POST", f"/element/{el}/value", {"text": subject})
        t0 = drv.sync(POP_OUT)
        if t0 is None:
            raise SystemExit("no Ayrı pencerede aç button")
        handle, seen = new_handle([main])
        drv.s("POST", "/window", {"handle": handle})
        r = drv.run(READY, subject)
        if not r:
            raise SystemExit("the compose window's editor did not come")
        return {"ready": r["at"] - t0, "nav": r["origin"] - t0, "handle": seen - t0,
                "screen": None if r["screen"] is None else r["screen"] - t0, "late": r["late"]}, handle

    def close_compose(main, handle):
        if not drv.run(CLOSE_PANEL):
            raise SystemExit("the compose window did not offer Kaydetmeden kapat")
        wait_gone(handle)
        drv.s("POST", "/window", {"handle": main})

    try:
        drv.start()
        main = drv.s("GET", "/window")
        acc = g.sign_in(drv, "deniz@orvane.test", "Deniz-Demo-2026")
        drv.sync("""const key = 'orvane.desktop.settings.v1'; const s = JSON.parse(localStorage.getItem(key) || '{}');
          localStorage.setItem(key, JSON.stringify({...s, activeAccount: arguments[0], language: 'tr'})); return 1;""", acc)
        drv.s("POST", "/url", {"url": g.MAIN_PAGE})
        screen("mail")
        time.sleep(SETTLE_S)
        before = g.program_pss(drv.pid)

        # One window first, for the memory figures and to warm the caches.
        _, handle = open_compose(main, 0)
        time.sleep(SETTLE_S)
        one = g.program_pss(drv.pid)
        close_compose(main, handle)
        time.sleep(SETTLE_S)
        after = g.program_pss(drv.pid)

        runs = []
        for n in range(1, RUNS + 1):
            r, handle = open_compose(main, n)
            runs.append(r)
            close_compose(main, handle)
            time.sleep(0.3)

        ready = [r["ready"] for r in runs]
        late = sum(1 for r in runs if r["late"])
        print(f"GTK window, Ayrı pencerede aç → compose window's editor ready with the subject: "
              f"p50 {pct(ready, 0.5):.0f} ms, p99 {pct(ready, 0.99):.0f} ms, min {min(ready):.0f} ms, max {max(ready):.0f} ms "
              f"({len(runs)} runs; {late} seen only when already ready, so upper bounds)")
        nav = [r["nav"] for r in runs]
        seen = [r["handle"] for r in runs]
        print(f"  of which click → compose page's navigation start (host makes the window and web view): "
              f"p50 {pct(nav, 0.5):.0f} ms, p99 {pct(nav, 0.99):.0f} ms; driver sees the new window handle: p50 {pct(seen, 0.5):.0f} ms")
        scr = [r["screen"] for r in runs if r["screen"] is not None]
        if scr:
            print(f"  click → the compose page's first screen standing: p50 {pct(scr, 0.5):.0f} ms, p99 {pct(scr, 0.99):.0f} ms")
        print(pss_line("with no compose window (mail screen open)", before))
        print(pss_line("with one compose window open", one))
        print(pss_line("after that window closed again", after))
        d = {k: one[k] - before[k] for k in before}
        print(f"one compose window costs: host {mib(d['host']):+.1f} MiB, web processes {mib(d['web']):+.1f} MiB, "
              f"network process {mib(d['net']):+.1f} MiB, total {mib(sum(d.values())):+.1f} MiB")
    finally:
        drv.close()
        server.terminate()
        server.wait()
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
