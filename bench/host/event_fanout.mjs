// The host's memory when a page sends one large event to every window: the
// main window and ten compose windows listen, each has its event stream open,
// and the main window emits one payload of the given size to all of them.
// Prints the host's resident memory before and its peak after every stream
// has the event, and what the bridge answers to a payload past its cap.
//   node bench/host/event_fanout.mjs [MiB=39]   (ORVANE_BUILD_DIR picks the host)
import { readFileSync } from "node:fs";
import { startHost } from "../../tests/e2e/lib/harness.mjs";

const MiB = 1024 * 1024;
const size = Number(process.argv[2] ?? 39) * MiB;
const kB = (field, pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${field}:\\s+(\\d+)`))[1]);

const host = await startHost();
try {
  await host.waitWindow("main");
  const labels = ["main"];
  for (let i = 0; i < 10; i++) {
    const r = await host.call("main", "open_compose_window", { token: `bench${String(i).padStart(2, "0")}`.padEnd(32, "x") });
    if (r.status !== 200) throw new Error(`window ${i}: ${JSON.stringify(r)}`);
  }
  for (let i = 0; i < 10; i++) labels.push(`msg-${i}`);
  // Each window's stream, read and thrown away, counting the bytes.
  const received = new Map();
  for (const label of labels) {
    const url = await host.waitWindow(label);
    await host.call(label, "shell.event.listen", { event: "msgwin-reply" });
    received.set(label, 0);
    const res = await fetch(new URL("events", new URL(".", url)), { headers: { "Accept-Encoding": process.env.ENC ?? "gzip, deflate, br" } });
    (async () => {
      for await (const piece of res.body) received.set(label, received.get(label) + piece.length);
    })().catch(() => {});
  }
  await new Promise((r) => setTimeout(r, 500));
  const before = kB("VmRSS", host.proc.pid);
  const sent = await host.call("main", "shell.event.emit", { event: "msgwin-reply", payload: "a".repeat(size) });
  if (sent.status !== 200) throw new Error(`emit: ${JSON.stringify(sent)}`);
  const t0 = Date.now();
  while ([...received.values()].some((n) => n < size)) {
    if (Date.now() - t0 > 60000) throw new Error("not every window got the event");
    await new Promise((r) => setTimeout(r, 50));
  }
  const peak = kB("VmHWM", host.proc.pid);
  const over = await host.call("main", "shell.event.emit", { event: "msgwin-reply", payload: "a".repeat(50 * 1000 * 1000) });
  console.log(`payload ${(size / MiB).toFixed(0)} MiB to ${labels.length} windows in ${Date.now() - t0} ms`);
  console.log(`host resident before ${(before / 1024).toFixed(0)} MiB, peak ${(peak / 1024).toFixed(0)} MiB`);
  console.log(`a 50 MB payload: ${over.status} ${JSON.stringify(over.body)}`);
} finally {
  await host.stop();
}
