#!/usr/bin/env python3
"""Start of the signed-in program to the inbox's first row, and the total PSS
with a 10 000-message inbox open, each beside a bare WebKitGTK page.

    bench/spine/run-start.sh [--messages N] [--data DIR] [--runs N]

The program and the bare page start in turn (interleaved, so both see the same
machine). The program's times come from its development trace (ORVANE_TRACE):
the host's "page-loaded" and the page's performance marks, "orvane-screen"
(the mail screen mounted) and "orvane-first-row" (the frame after the list's
first rows were committed). Total PSS is the process and every child it
started (WebKit's web and network processes), 2 s after the first row (the
bare page: after it loaded). Prints one line per run, a summary and ROW lines;
asserts nothing.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../lib"))
import gtk_driver as g  # noqa: E402  (server, sign-in, the driver)
import startup_memory as sm  # noqa: E402  (PSS helpers, the bare page)

args = sys.argv[1:]
TOTAL = int(args[args.index("--messages") + 1]) if "--messages" in args else 10000
DATA = args[args.index("--data") + 1] if "--data" in args else None
RUNS = int(args[args.index("--runs") + 1]) if "--runs" in args else int(os.environ.get("BENCH_RUNS", "7"))
SETTLE_S = 2.0
START_GOAL = 1.5
PSS_GOAL = 1.3


ARCHIVE = 1000


def filled_data():
    """A server data folder whose demo inbox holds TOTAL generated messages and its archive
    ARCHIVE more (kept with --data)."""
    data = DATA or tempfile.mkdtemp(prefix="orvane-bench-start-")
    marker = os.path.join(data, f".filled-{TOTAL}-archive-{ARCHIVE}")
    if not os.path.exists(marker):
        if os.path.exists(data):
            shutil.rmtree(data)
        os.makedirs(data)
        p, _ = g.start_server(data)
        p.terminate()
        p.wait()
        for folder, count in (("inbox", TOTAL), ("archive", ARCHIVE)):
            subprocess.run([g.SERVER, "fill", "--data", data, "--to", "deniz@orvane.test", "--count", str(count),
                            "--folder", folder], check=True, stdout=subprocess.DEVNULL)
        open(marker, "w").close()
    return data


def total_pss(pid):
    return sm.pss_kib(pid) + sum(sm.pss_kib(p) for p, _ in sm.descendants(pid))


def stop(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_program(env):
    """One start of the signed-in program: ms to page loaded, screen, first row; total PSS in KiB."""
    t0_mono = time.monotonic() * 1000
    t0_wall = time.time() * 1000
    proc = subprocess.Popen([g.ORVANE], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    got = {}
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and "orvane-first-row" not in got:
        line = proc.stderr.readline()
        if not line:
            break
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "trace" and parts[2] == "page-loaded":
            got.setdefault("page-loaded", float(parts[1]) - t0_mono)
        elif len(parts) >= 5 and parts[0] == "trace" and parts[2] == "mark":
            got.setdefault(parts[3], float(parts[4]) - t0_wall)
    time.sleep(SETTLE_S)
    pss = total_pss(proc.pid)
    stop(proc)
    return got, pss


def run_bare(page):
    """One start of the bare page: ms to loaded, total PSS in KiB (it has no children but WebKit's)."""
    loaded, host, web, net = sm.one_run([sm.BARE, page])
    return loaded, host + web + net


def med(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else float("nan")


def row(name, figure, baseline, unit, goal, met):
    print("ROW " + json.dumps({"row": name, "figure": round(figure, 1), "baseline": round(baseline, 1), "unit": unit,
                               "goal": goal, "met": bool(met)}, ensure_ascii=False))


def main():
    data = filled_data()
    server, url = g.start_server(data)
    home = tempfile.mkdtemp(prefix="orvane-bench-start-home-")
    env = g.server_env(home, data, url)
    page = os.path.join(tempfile.mkdtemp(prefix="orvane-bare-"), "index.html")
    with open(page, "w") as f:
        f.write(sm.BARE_PAGE)
    try:
        # Sign in once through the driver; later starts find the session and go to the inbox.
        drv = g.Driver(env, timeout=120)
        try:
            drv.start()
            g.sign_in(drv, "deniz@orvane.test", "Deniz-Demo-2026")
        finally:
            drv.close()
        run_program(env)  # one warm-up start each, so both begin with warm file caches
        run_bare(page)
        prog, bare = [], []
        for i in range(RUNS):
            got, pss = run_program(env)
            loaded, bpss = run_bare(page)
            prog.append((got, pss))
            bare.append((loaded, bpss))
            parts = ", ".join(f"{k} {v:.0f}" for k, v in sorted(got.items(), key=lambda kv: kv[1]))
            print(f"run {i + 1}: orvane {parts} ms, PSS {pss / 1024:.1f} MiB; bare page loaded {loaded or float('nan'):.0f} ms, "
                  f"PSS {bpss / 1024:.1f} MiB")
    finally:
        server.terminate()
        server.wait()

    first = med([p[0].get("orvane-first-row") for p in prog])
    loaded = med([b[0] for b in bare])
    pss = med([p[1] for p in prog]) / 1024
    bpss = med([b[1] for b in bare]) / 1024
    phases = {k: med([p[0].get(k) for p in prog]) for k in ("page-loaded", "orvane-screen", "orvane-first-row")}
    print(f"orvane, signed in, {TOTAL}-message inbox (median of {RUNS}): page loaded {phases['page-loaded']:.0f} ms, "
          f"mail screen {phases['orvane-screen']:.0f} ms, first row {phases['orvane-first-row']:.0f} ms; total PSS {pss:.1f} MiB")
    print(f"bare WebKitGTK page (median of {RUNS}): loaded {loaded:.0f} ms; total PSS {bpss:.1f} MiB")
    row("start to first row", first, loaded, "ms", f"≤ {START_GOAL}× bare page loaded", first <= START_GOAL * loaded)
    row(f"total PSS {TOTAL:,} inbox".replace(",", " "), pss, bpss, "MiB", f"≤ {PSS_GOAL}× bare page", pss <= PSS_GOAL * bpss)


if __name__ == "__main__":
    sys.exit(main())
