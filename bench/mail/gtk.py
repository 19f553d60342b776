#!/usr/bin/env python3
"""The mail screen's figures in the real GTK window (WebKitWebDriver drives the
program): first list render, frames dropped while scrolling, click to body,
and the PSS of the program with a 100 000-message folder open.

    bench/mail/run-gtk.sh [--messages N] [--data DIR]

Needs a built tree (ORVANE_BUILD_DIR, default build/); --data keeps the filled
server folder for later runs. Prints figures; asserts nothing.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../lib"))
import gtk_driver as g  # noqa: E402  (the driver, the server, sign-in and PSS)
import list_gtk  # noqa: E402  (the scrolling script)

SERVER = g.SERVER
args = sys.argv[1:]
TOTAL = int(args[args.index("--messages") + 1]) if "--messages" in args else 100000
DATA = args[args.index("--data") + 1] if "--data" in args else None


def main():
    data = DATA or tempfile.mkdtemp(prefix="orvane-bench-mail-")
    marker = os.path.join(data, f".filled-{TOTAL}")
    if not os.path.exists(marker):
        os.makedirs(data, exist_ok=True)
        # Create the demo accounts first, then fill the inbox.
        p, _ = g.start_server(data)
        p.terminate()
        p.wait()
        t0 = time.monotonic()
        subprocess.run([SERVER, "fill", "--data", data, "--to", "deniz@orvane.test", "--count", str(TOTAL)], check=True,
                       stdout=subprocess.DEVNULL)
        print(f"filled {TOTAL} messages in {time.monotonic() - t0:.1f} s")
        open(marker, "w").close()
    server, url = g.start_server(data)
    home = tempfile.mkdtemp(prefix="orvane-bench-mail-home-")
    drv = g.Driver(g.server_env(home, data, url))
    run = drv.run

    try:
        drv.start()
        g.sign_in(drv, "deniz@orvane.test", "Deniz-Demo-2026")
        first = []
        for _ in range(5):
            drv.s("POST", "/url", {"url": g.MAIN_PAGE})
            first.append(run("""const done = arguments[arguments.length - 1];
              (function poll() { if (document.querySelector('.list-scroll .row')) done(performance.now()); else setTimeout(poll, 5); })();"""))
        print(f"GTK window, first list render from navigation: median {statistics.median(first):.0f} ms (5 loads; polled every 5 ms)")
        scroll = run(list_gtk.SCROLL, 2000)
        print(f"GTK window, scrolling {scroll['rows']} rows at ~2400 px/s: {scroll['frames']} frames, {scroll['dropped']} dropped, worst frame {scroll['worst']:.0f} ms")
        clicks = []
        run("const done = arguments[arguments.length - 1]; document.querySelector('.list-scroll').scrollTop = 0; setTimeout(() => done(1), 300);")
        for i in range(20):
            clicks.append(run("""const done = arguments[arguments.length - 1]; const index = arguments[0];
              const rows = [...document.querySelectorAll('.list-scroll .row')].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
              const row = rows[index % rows.length]; const uid = row.getAttribute('data-uid'); const t0 = performance.now();
              row.click();
              (function poll() {
                const art = document.querySelector(`[data-pane=message][data-uid="${uid}"] iframe.body-frame`);
                const body = art && art.contentDocument && art.contentDocument.body;
                if (body && body.textContent.trim().length > 0 && art.getBoundingClientRect().height > 20) done(performance.now() - t0);
                else if (performance.now() - t0 > 10000) done(null); else requestAnimationFrame(poll);
              })();""", i + 5))
        ok = sorted(c for c in clicks if c is not None)
        if ok:
            print(f"GTK window, click to body shown: p50 {ok[len(ok) // 2]:.0f} ms, p99 {ok[min(len(ok) - 1, int(len(ok) * 0.99))]:.0f} ms ({len(ok)} clicks)")
        time.sleep(1.0)
        pss = g.program_pss(drv.pid)
        print(f"PSS with the {TOTAL}-message folder open: host {pss['host'] / 1024:.1f} MiB, web process {pss['web'] / 1024:.1f} MiB, network process {pss['net'] / 1024:.1f} MiB")
    finally:
        drv.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
