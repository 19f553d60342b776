// `api` through the host against direct libcurl requests to the same
// orvane-server in the same run, at 1 and 100 concurrent calls.
//   ORVANE_BUILD_DIR=build node bench/host/api_overhead.mjs [requests]
// Needs build/server/orvane-server, build/src/orvane and build/bench/host/api-load.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { existsSync } from "node:fs";
import { startServer, startHost, buildDir } from "../../tests/e2e/lib/harness.mjs";

const load = join(buildDir, "bench/host/api-load");
if (!existsSync(load)) throw new Error(`api-load not built at ${load}`);
const requests = Number(process.argv[2] ?? 2000);

const server = await startServer({ demo: false });
const host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
try {
  const page = await host.waitWindow("main");
  const ipc = new URL("ipc/api", new URL(".", page)).href;
  const body = JSON.stringify({ method: "GET", path: "/v1/health", body: null });
  const check = await host.call("main", "api", body);
  if (check.body?.status !== 200) throw new Error(`api through the host failed: ${JSON.stringify(check.body)}`);
  const run = (args) => JSON.parse(execFileSync(load, args, { encoding: "utf8" }));
  const rows = [];
  for (const c of [1, 100]) {
    const n = String(Math.max(requests, c * 10));
    const direct = run(["--url", server.url + "health", "--ca", server.caFile, "-c", String(c), "-n", n, "--warmup", "5"]);
    const viaHost = run(["--url", ipc, "--post", body, "-c", String(c), "-n", n, "--warmup", "5"]);
    rows.push({ c, direct, viaHost });
  }
  const f = (us) => (us / 1000).toFixed(2).padStart(8);
  console.log("conc   direct p50  p99 (ms)   host p50   p99 (ms)   ratio p50  p99   errors d/h   rps d/h");
  for (const { c, direct: d, viaHost: h } of rows) {
    console.log(
      `${String(c).padStart(4)} ${f(d.p50_us)} ${f(d.p99_us)}   ${f(h.p50_us)} ${f(h.p99_us)}   ` +
        `${(h.p50_us / d.p50_us).toFixed(2).padStart(6)} ${(h.p99_us / d.p99_us).toFixed(2).padStart(5)}   ` +
        `${d.errors}/${h.errors}   ${d.rps.toFixed(0)}/${h.rps.toFixed(0)}`,
    );
  }
} finally {
  await host.stop();
  await server.stop();
}
