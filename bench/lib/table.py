#!/usr/bin/env python3
"""One table from the ROW lines of benchmark logs.

    table.py NAME=LOG [NAME=LOG ...]

Each benchmark prints, per row of the table,
    ROW {"row": …, "figure": …, "baseline": …, "unit": …, "goal": …, "met": …}
A log without ROW lines is shown as such (with the script's exit status when
the log's last line is "exit N"), not taken for a failure of the table.
"""
import json
import sys


def rows_of(path):
    rows, status = [], None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("ROW "):
                    try:
                        rows.append(json.loads(line[4:]))
                    except ValueError:
                        pass
                elif line.startswith("exit "):
                    status = line[5:]
    except OSError:
        status = "no log"
    return rows, status


def num(x):
    if not isinstance(x, (int, float)):
        return "—"
    return f"{x:,.1f}".replace(",", " ") if abs(x) < 1e6 else f"{x:.3g}"


def main(argv):
    out = []
    missing = []
    for arg in argv:
        name, _, path = arg.partition("=")
        rows, status = rows_of(path)
        if not rows:
            missing.append(f"{name}: printed no rows" + (f" (exit {status})" if status not in (None, "0") else ""))
        for r in rows:
            fig, base = r.get("figure"), r.get("baseline")
            ratio = f"{fig / base:.2f}×" if isinstance(fig, (int, float)) and isinstance(base, (int, float)) and base else "—"
            out.append([str(r.get("row", "?")), f"{num(fig)} {r.get('unit', '')}".strip(), f"{num(base)} {r.get('unit', '')}".strip(),
                        ratio, str(r.get("goal", "")), "yes" if r.get("met") else "no"])
    head = ["row", "figure", "baseline", "ratio", "goal", "met"]
    widths = [max(len(x[i]) for x in [head] + out) for i in range(len(head))]
    line = lambda cells: "  ".join(c.ljust(w) for c, w in zip(cells, widths)).rstrip()
    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in out:
        print(line(r))
    for m in missing:
        print(m)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
