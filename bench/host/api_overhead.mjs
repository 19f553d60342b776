// `api` through the host against direct libcurl requests to the same
// orvane-server in the same run, at 1 and 100 calls in flight. The two are
// run one after the other, several rounds, in alternating order; the figures
// are the medians over the rounds.
//   node bench/host/api_overhead.mjs [rounds=5]        (ORVANE_BUILD_DIR picks the build)
// Needs build/server/orvane-server, build/src/orvane and build/bench/host/api-load.
// Prints a table, then one ROW line per figure for bench/run.sh.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { existsSync, readFileSync } from "node:fs";
import { startServer, startHost, buildDir } from "../../tests/e2e/lib/harness.mjs";

const load = join(buildDir, "bench/host/api-load");
if (!existsSync(load)) throw new Error(`api-load not built at ${load}`);
const rounds = Number(process.argv[2] ?? 5);
const plan = [
  { c: 1, n: 3000 },
  { c: 100, n: 30000 },
];

// Proportional set size of a process, in MiB.
const pss = (pid) => Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m)[1]) / 1024;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await startServer({ demo: false });
const host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
try {
  const page = await host.waitWindow("main");
  const ipc = new URL("ipc/api", new URL(".", page)).href;
  const body = JSON.stringify({ method: "GET", path: "/v1/health", body: null });
  const check = await host.call("main", "api", body);
  if (check.body?.status !== 200) throw new Error(`api through the host failed: ${JSON.stringify(check.body)}`);
  const idle = pss(host.proc.pid);
  const run = (args) => JSON.parse(execFileSync(load, args, { encoding: "utf8" }));
  const direct = ({ c, n }) =>
    run(["--url", server.url + "health", "--ca", server.caFile, "-c", String(c), "-n", String(n), "--warmup", "20"]);
  const viaHost = ({ c, n }) => run(["--url", ipc, "--post", body, "-c", String(c), "-n", String(n), "--warmup", "20"]);
  const results = plan.map(() => ({ direct: [], host: [] }));
  for (let round = 0; round < rounds; round++) {
    plan.forEach((p, i) => {
      const order = round % 2 ? [["host", viaHost], ["direct", direct]] : [["direct", direct], ["host", viaHost]];
      for (const [kind, fn] of order) {
        const r = fn(p);
        if (r.errors) throw new Error(`${kind} at ${p.c} in flight: ${r.errors} errors`);
        results[i][kind].push(r);
      }
    });
  }
  const fig = (runs, key) => median(runs.map((r) => r[key])) / 1000;
  const f = (ms) => ms.toFixed(3).padStart(8);
  console.log(`median of ${rounds} rounds    direct p50    p99 (ms)    host p50    p99 (ms)   ratio p50   p99    req/s direct / host`);
  const rows = [];
  plan.forEach(({ c }, i) => {
    const { direct: d, host: h } = results[i];
    const m = { dp50: fig(d, "p50_us"), dp99: fig(d, "p99_us"), hp50: fig(h, "p50_us"), hp99: fig(h, "p99_us") };
    const rps = (runs) => median(runs.map((r) => r.rps)).toFixed(0);
    console.log(
      `${String(c).padStart(4)} in flight         ${f(m.dp50)}    ${f(m.dp99)}    ${f(m.hp50)}    ${f(m.hp99)}` +
        `   ${(m.hp50 / m.dp50).toFixed(2).padStart(6)}  ${(m.hp99 / m.dp99).toFixed(2).padStart(5)}    ${rps(d)} / ${rps(h)}`,
    );
    if (c === 1) {
      rows.push({ row: "api 1 in flight", figure: m.hp50, baseline: m.dp50, unit: "ms", goal: "≤+0.3 ms", met: m.hp50 - m.dp50 <= 0.3 });
    } else {
      for (const [p, hv, dv] of [["p50", m.hp50, m.dp50], ["p99", m.hp99, m.dp99]]) {
        rows.push({ row: `api ${c} in flight ${p}`, figure: hv, baseline: dv, unit: "ms", goal: "≤1.15×", met: hv <= 1.15 * dv });
      }
    }
  });
  const loaded = pss(host.proc.pid);
  console.log(`host PSS: ${idle.toFixed(1)} MiB before the runs, ${loaded.toFixed(1)} MiB after them`);
  rows.push({ row: "host PSS after api load", figure: loaded, baseline: idle, unit: "MiB", goal: "≤+4 MiB", met: loaded - idle <= 4 });
  for (const r of rows) {
    console.log(`ROW ${JSON.stringify({ ...r, figure: Number(r.figure.toFixed(3)), baseline: Number(r.baseline.toFixed(3)) })}`);
  }
} finally {
  await host.stop();
  await server.stop();
}
