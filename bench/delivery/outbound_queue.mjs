#!/usr/bin/env node
// The outbound queue of orvane-server against an SMTP peer on loopback:
//   1. throughput: N messages (one outside recipient each) queued while no next hop is
//      set, then the hop is set and the time until all N are delivered is measured;
//   2. the same with three recipients per message;
//   3. a stop in the middle of the queue (SIGTERM, then SIGKILL): the server is stopped
//      while it hands mail to a slower peer, started again on the same data, and the peer's
//      copies are counted by Message-ID: lost = never received, twice = received more than once.
//
//   ORVANE_BUILD_DIR=build node bench/delivery/outbound_queue.mjs [--count N]
import { performance } from "node:perf_hooks";
import { startServer, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { startSmtpRelay } from "../../tests/e2e/lib/smtpRelay.mjs";

const args = process.argv.slice(2);
const COUNT = args.includes("--count") ? Number(args[args.indexOf("--count") + 1]) : 2000;
const FROM = "deniz@orvane.test";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const message = (tag, n, to) =>
  `From: ${FROM}\r\nTo: ${to.join(", ")}\r\nSubject: Kuyruk ${tag} ${n}\r\nMessage-ID: <${tag}-${n}@orvane.test>\r\n` +
  `Date: ${new Date().toUTCString()}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n${"Merhaba dünya. ".repeat(200)}\r\n`;

async function submit(server, tag, count, perMessage) {
  for (let n = 0; n < count; n++) {
    const to = Array.from({ length: perMessage }, (_, i) => `r${n}-${i}@uzak.test`);
    const q = to.map((a) => `to=${encodeURIComponent(a)}`).join("&");
    const r = await fetch(`${server.adminUrl}/submit?from=${FROM}&${q}`, { method: "POST", body: message(tag, n, to) });
    if (r.status !== 200) throw new Error(`submit: ${r.status} ${await r.text()}`);
  }
}

const counts = async (server) => (await server.admin("GET", "/delivery/queue")).body.counts;

// The demo's own sent mail counts as delivered from the start: `base` is that count.
async function waitDelivered(server, want, base, ms = 600000) {
  const end = Date.now() + ms;
  for (;;) {
    const c = await counts(server);
    if ((c.delivered ?? 0) - base >= want) return c;
    if (Date.now() > end) throw new Error(`timed out: ${JSON.stringify(c)}`);
    await sleep(20);
  }
}

async function throughput(perMessage) {
  const relay = await startSmtpRelay();
  const server = await startServer({ demo: true });
  try {
    const base = (await counts(server)).delivered ?? 0;
    await submit(server, `t${perMessage}`, COUNT, perMessage);
    const t0 = performance.now();
    await server.admin("PUT", "/delivery/next-hop", { host: relay.host, port: relay.port });
    await waitDelivered(server, COUNT * perMessage, base);
    const s = (performance.now() - t0) / 1000;
    const ok = relay.received.length === COUNT;
    console.log(
      `throughput, ${perMessage} recipient(s) per message: ${COUNT} messages in ${s.toFixed(2)} s = ${(COUNT / s).toFixed(0)} messages/s` +
        ` (${((COUNT * perMessage) / s).toFixed(0)} recipients/s)${ok ? "" : ` — the peer got ${relay.received.length}`}`,
    );
  } finally {
    await server.stop();
    await relay.stop();
  }
}

async function restart(signal) {
  const relay = await startSmtpRelay({ dataDelayMs: 2 });
  const dataDir = tempDir("orvane-queue-bench-");
  let server = await startServer({ demo: true, dataDir });
  const n = Math.min(COUNT, 1000);
  try {
    const base = (await counts(server)).delivered ?? 0;
    await submit(server, `k${signal}`, n, 1);
    await server.admin("PUT", "/delivery/next-hop", { host: relay.host, port: relay.port });
    while (relay.received.length < n / 3) await sleep(5);
    server.proc.kill(signal);
    await server.exited;
    const atStop = relay.received.length;
    server = await startServer({ demo: false, dataDir });
    const after = await counts(server);
    await waitDelivered(server, n, base);
    const seen = new Map();
    for (const m of relay.received) {
      const id = /^Message-ID: (.*)$/m.exec(m.data)?.[1] ?? "?";
      seen.set(id, (seen.get(id) ?? 0) + 1);
    }
    const twice = [...seen.values()].filter((v) => v > 1).length;
    const lost = n - seen.size;
    console.log(
      `${signal} after ${atStop} of ${n} were handed over: queue at restart ${JSON.stringify(after)}; ` +
        `after it, lost ${lost}, delivered twice ${twice}`,
    );
  } finally {
    await server.stop();
    await relay.stop();
  }
}

await throughput(1);
await throughput(3);
await restart("SIGTERM");
await restart("SIGKILL");
