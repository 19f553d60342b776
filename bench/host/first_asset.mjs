// The web shell serving the page's largest script (the React chunk): the
// time to its last byte when the client takes Brotli, as a browser does,
// against the same file asked for without any encoding, in the same run.
//   scripts/in-session.sh node bench/host/first_asset.mjs [fetches=40]     (ORVANE_BUILD_DIR picks the build)
// Prints the figures, then one ROW line for bench/run.sh.
import { request, Agent } from "node:http";
import { brotliDecompressSync } from "node:zlib";
import { startHost } from "../../tests/e2e/lib/harness.mjs";

const fetches = Number(process.argv[2] ?? 40);
const agent = new Agent({ keepAlive: true, maxSockets: 1 });

function get(url, encoding) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const headers = encoding ? { "Accept-Encoding": encoding } : {};
    request(url, { agent, headers }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ ms: performance.now() - t0, res, body: Buffer.concat(parts) }));
    })
      .on("error", reject)
      .end();
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const host = await startHost();
try {
  const page = await host.waitWindow("main");
  const html = (await get(page)).body.toString();
  const scripts = [...html.matchAll(/(?:src|href)="\.?\/?(assets\/[^"]+\.js)"/g)].map((m) => new URL(m[1], new URL(".", page)).href);
  if (!scripts.length) throw new Error("the page names no script");
  let largest = null;
  for (const url of scripts) {
    const r = await get(url);
    if (!largest || r.body.length > largest.size) largest = { url, size: r.body.length, body: r.body };
  }
  const browser = "gzip, deflate, br";
  const check = await get(largest.url, browser);
  const encoding = check.res.headers["content-encoding"] ?? "none";
  const decoded = encoding === "br" ? brotliDecompressSync(check.body) : check.body;
  if (!decoded.equals(largest.body)) throw new Error(`the ${encoding} answer does not decode to the file`);
  const withBr = [];
  const plain = [];
  for (let i = 0; i < fetches; i++) {
    withBr.push((await get(largest.url, browser)).ms);
    plain.push((await get(largest.url)).ms);
  }
  const figure = median(withBr);
  const baseline = median(plain);
  const name = new URL(largest.url).pathname.split("/").pop();
  console.log(`${name}: ${(largest.size / 1024).toFixed(0)} KiB, ${encoding} ${(check.body.length / 1024).toFixed(0)} KiB, ` +
    `cache-control "${check.res.headers["cache-control"]}"`);
  console.log(`median of ${fetches}: with "${browser}" ${figure.toFixed(2)} ms, without encoding ${baseline.toFixed(2)} ms`);
  const row = { row: "web shell first asset", figure: Number(figure.toFixed(2)), baseline: Number(baseline.toFixed(2)), unit: "ms", goal: "≤1.1×", met: figure <= 1.1 * baseline };
  console.log(`ROW ${JSON.stringify(row)}`);
} finally {
  agent.destroy();
  await host.stop();
}
