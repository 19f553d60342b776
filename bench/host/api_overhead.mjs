// `api` through the host against direct libcurl requests to the same
// orvane-server in the same run, at 1 and 100 calls in flight. The two are
// run one after the other, several rounds, in alternating order; the figures
// are the medians over the rounds.
//   scripts/in-session.sh node bench/host/api_overhead.mjs [rounds=5]        (ORVANE_BUILD_DIR picks the build)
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

// CPU time a process has used so far (user and system), in microseconds.
const cpuUs = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return ((Number(f[11]) + Number(f[12])) * 1e6) / 100;  // clock ticks of 1/100 s
};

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
  // Each run also notes the CPU the server and the host spent per request.
  const run = (args) => {
    const [s0, h0] = [cpuUs(server.proc.pid), cpuUs(host.proc.pid)];
    const r = JSON.parse(execFileSync(load, args, { encoding: "utf8" }));
    r.server_cpu = (cpuUs(server.proc.pid) - s0) / r.count;
    r.host_cpu = (cpuUs(host.proc.pid) - h0) / r.count;
    return r;
  };
  const direct = ({ c, n }) =>
    run(["--url", server.url + "health", "--ca", server.caFile, "-c", String(c), "-n", String(n), "--warmup", "20"]);
  const viaHost = ({ c, n }) => run(["--url", ipc, "--post", body, "-c", String(c), "-n", String(n), "--warmup", "20"]);
  // What one libcurl multi handle on one thread costs at the same concurrency:
  // the floor of a host that drives its transfers from one loop.
  const oneLoop = ({ c, n }) =>
    run(["--url", server.url + "health", "--ca", server.caFile, "-c", String(c), "-n", String(n), "--warmup", "20", "--multi"]);
  const results = plan.map(() => ({ direct: [], host: [], loop: [] }));
  for (let round = 0; round < rounds; round++) {
    plan.forEach((p, i) => {
      const order = round % 2 ? [["host", viaHost], ["direct", direct]] : [["direct", direct], ["host", viaHost]];
      for (const [kind, fn] of order) {
        const r = fn(p);
        if (r.errors) throw new Error(`${kind} at ${p.c} in flight: ${r.errors} errors`);
        results[i][kind].push(r);
      }
      if (p.c > 1) results[i].loop.push(oneLoop(p));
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
  // The web shell's own threads (one per connection) weigh in here; the
  // desktop window's figure is gtk_host_memory.mjs.
  console.log(`host PSS (web shell): ${idle.toFixed(1)} MiB before the runs, ${loaded.toFixed(1)} MiB after them`);
  // Where the time goes: at 100 in flight the machine's cores are the limit,
  // so the latency follows the CPU each request costs end to end.
  plan.forEach(({ c }, i) => {
    const { direct: d, host: h } = results[i];
    const cpu = (runs, key) => median(runs.map((r) => r[key])).toFixed(0);
    console.log(`${c} in flight, CPU µs per request: direct: driver ${cpu(d, "cpu_us_per_req")} + server ${cpu(d, "server_cpu")}; ` +
      `through the host: driver ${cpu(h, "cpu_us_per_req")} + host ${cpu(h, "host_cpu")} + server ${cpu(h, "server_cpu")}`);
  });
  plan.forEach(({ c }, i) => {
    const l = results[i].loop;
    if (l.length) {
      console.log(`${c} in flight, libcurl alone on one thread with one multi handle: p50 ${fig(l, "p50_us").toFixed(3)} ms, ` +
        `p99 ${fig(l, "p99_us").toFixed(3)} ms, ${median(l.map((r) => r.rps)).toFixed(0)} req/s`);
    }
  });
  for (const r of rows) {
    console.log(`ROW ${JSON.stringify({ ...r, figure: Number(r.figure.toFixed(3)), baseline: Number(r.baseline.toFixed(3)) })}`);
  }
} finally {
  await host.stop();
  await server.stop();
}
