// Bridge round-trip latency through the web shell (no browser: the same HTTP
// requests a page makes). Prints p50/p99; asserts nothing.
import { startHost } from "../../tests/e2e/lib/harness.mjs";
import http from "node:http";

const N = Number(process.env.BENCH_CALLS ?? 5000);
const host = await startHost();
const url = new URL(".", await host.waitWindow("main"));
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const call = () =>
  new Promise((resolve, reject) => {
    const req = http.request(new URL("ipc/has_busy_windows", url), { method: "POST", agent, headers: { "Content-Type": "application/json" } }, (res) => {
      res.resume();
      res.on("end", resolve);
    });
    req.on("error", reject);
    req.end("{}");
  });
for (let i = 0; i < 200; i++) await call();
const t = [];
for (let i = 0; i < N; i++) {
  const a = process.hrtime.bigint();
  await call();
  t.push(Number(process.hrtime.bigint() - a) / 1e6);
}
t.sort((a, b) => a - b);
console.log(`bridge round trip (web shell, ${N} calls of has_busy_windows, keep-alive): p50 ${t[Math.floor(N / 2)].toFixed(3)} ms, p99 ${t[Math.floor(N * 0.99)].toFixed(3)} ms`);
await host.stop();
