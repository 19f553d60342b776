#!/usr/bin/env python3
"""The message list in the real GTK window beside the platform's floor: the
first list render after its data arrives, and the frames dropped while
scrolling 2 000 rows (paging in as it goes).

    bench/mail/run-list.sh [--messages N] [--data DIR] [--loads N] [--scrolls N]

The baseline is bare_list.html in a bare WebKitGTK window: rows of the same
make, drawn and scrolled without the page's code. The program's first list
render: with the inbox standing, a click on the archive (not loaded yet), and
from the page's mark "orvane-list-data" (the archive's first page arrived) to
"orvane-first-row" (the frame after its first rows were committed). Each
measure starts from a fresh load of the page. Prints figures and ROW lines;
asserts nothing.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../lib"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../spine"))
import gtk_driver as g  # noqa: E402
import start_inbox as si  # noqa: E402  (the filled data folder, ROW lines)

args = sys.argv[1:]
LOADS = int(args[args.index("--loads") + 1]) if "--loads" in args else 7
SCROLLS = int(args[args.index("--scrolls") + 1]) if "--scrolls" in args else 3
SCROLL_ROWS = 2000
RENDER_GOAL_MS = 30
BARE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bare_list.html")

# After the inbox stands: a click on the archive (not yet loaded), then its first rows.
FIRST_RENDER = """const done = arguments[arguments.length - 1];
  const at = (n) => { const e = performance.getEntriesByName(n).pop(); return e ? e.startTime : null; };
  (function ready() {
    if (at('orvane-first-row') === null) return setTimeout(ready, 20);
    setTimeout(() => {
      const link = [...document.querySelectorAll('.folder-menu .nav-link[data-folder]')].find((e) => e.getAttribute('data-folder').toLowerCase() === 'archive');
      if (!link) return done(null);
      const clicked = performance.now();
      link.click();
      (function poll() {
        const row = at('orvane-first-row');
        if (row !== null && row > clicked) done({clicked, data: at('orvane-list-data'), rows: at('orvane-list-rows'), row});
        else if (performance.now() - clicked > 30000) done(null);
        else setTimeout(poll, 20);
      })();
    }, 700);
  })();"""

# The inbox scrolled at about 2 400 px/s, once its rows stand.
SCROLL = """const done = arguments[arguments.length - 1]; const rowsToScroll = arguments[0];
  (function ready() {
  const el = document.querySelector('.list-scroll');
  if (!el || !el.querySelector('.row')) return setTimeout(ready, 20);
  setTimeout(() => {
    const rowH = document.querySelector('.list-scroll .row').getBoundingClientRect().height;
    const frames = []; let last = performance.now(); const started = last;
    const step = (now) => { frames.push(now - last); last = now; el.scrollTop += 2400 / 60;
      if (el.scrollTop >= rowsToScroll * rowH || now - started > 300000) {
        const budget = 1000 / 60;
        const dropped = frames.reduce((n, f) => n + Math.max(0, Math.round(f / budget) - 1), 0);
        done({frames: frames.length, dropped, worst: Math.max(...frames), rows: Math.round(el.scrollTop / rowH)});
      } else requestAnimationFrame(step); };
    requestAnimationFrame(step);
  }, 700);
  })();"""


def bare_run():
    env = si.sm.env_for(tempfile.mkdtemp(prefix="orvane-bench-bare-"))
    proc = subprocess.Popen([si.sm.BARE, BARE_LIST], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    result = None
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline and result is None:
        line = proc.stderr.readline()
        if not line:
            break
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[0] == "trace" and parts[2] == "title" and parts[3].startswith("result "):
            result = json.loads(parts[3][len("result "):])
    si.stop(proc)
    if result is None:
        raise SystemExit("the bare list page gave no result")
    return result


def main():
    data = si.filled_data()
    server, url = g.start_server(data)
    home = tempfile.mkdtemp(prefix="orvane-bench-list-home-")
    drv = g.Driver(g.server_env(home, data, url))
    renders, scrolls, bare = [], [], []
    try:
        drv.start()
        g.sign_in(drv, "deniz@orvane.test", "Deniz-Demo-2026")
        drv.s("POST", "/url", {"url": g.MAIN_PAGE})
        drv.run(FIRST_RENDER)  # a warm-up
        for i in range(max(LOADS, SCROLLS)):
            if i < SCROLLS:
                bare.append(bare_run())
            if i < LOADS:
                drv.s("POST", "/url", {"url": g.MAIN_PAGE})
                m = drv.run(FIRST_RENDER)
                if m is None:
                    raise SystemExit("the archive's rows did not show")
                renders.append(m["row"] - m["data"])
                print(f"load {i + 1}: archive clicked, its first page {m['data'] - m['clicked']:.0f} ms later, rows committed "
                      f"+{m['rows'] - m['data']:.0f} ms, drawn +{m['row'] - m['data']:.0f} ms")
            if i < SCROLLS:
                drv.s("POST", "/url", {"url": g.MAIN_PAGE})
                s = drv.run(SCROLL, SCROLL_ROWS)
                scrolls.append(s)
                print(f"scroll {i + 1}: {s['rows']} rows, {s['frames']} frames, {s['dropped']} dropped, worst {s['worst']:.0f} ms")
    finally:
        drv.close()
        server.terminate()
        server.wait()

    bare_render = statistics.median([statistics.median(b["render"]) for b in bare])
    bare_dropped = statistics.median([b["dropped"] for b in bare])
    render = statistics.median(renders)
    dropped = statistics.median([s["dropped"] for s in scrolls])
    print(f"GTK window: first list render median {render:.0f} ms ({len(renders)} loads); scrolling {SCROLL_ROWS} rows: "
          f"median {dropped:.0f} dropped of {statistics.median([s['frames'] for s in scrolls]):.0f} frames, "
          f"worst frame {max(s['worst'] for s in scrolls):.0f} ms ({len(scrolls)} scrolls)")
    print(f"bare WebKitGTK rows: render median {bare_render:.0f} ms; scrolling {SCROLL_ROWS} rows median {bare_dropped:.0f} dropped "
          f"of {statistics.median([b['frames'] for b in bare]):.0f}, worst frame {max(b['worst'] for b in bare):.0f} ms")
    si.row("first list render", render, bare_render, "ms", f"≤ {RENDER_GOAL_MS} ms", render <= RENDER_GOAL_MS)
    si.row("scroll 2 000 rows dropped frames", dropped, bare_dropped, "frames", "0 dropped", dropped == 0)


if __name__ == "__main__":
    sys.exit(main())
