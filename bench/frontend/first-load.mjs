#!/usr/bin/env node
// First load of the page: the size of the JavaScript and CSS a window loads
// before anything lazy (raw, gzip, Brotli), and the time from navigation to
// first paint in chromium through the host's web shell.
//
//   node bench/frontend/first-load.mjs [--runs N] [--no-browser]
//
// Sizes come from dist/ (run `npm run build` in frontend/ first). The timing
// needs a built host (ORVANE_BUILD_DIR, default build/) and Debian's chromium.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync, brotliCompressSync, constants } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const dist = join(root, "dist");
const args = process.argv.slice(2);
const runs = Number(args[args.indexOf("--runs") + 1]) || 10;
const withBrowser = !args.includes("--no-browser");

function sizes(buf) {
  return {
    raw: buf.length,
    gzip: gzipSync(buf, { level: 9 }).length,
    br: brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}
const kb = (n) => (n / 1024).toFixed(1).padStart(7) + " KiB";
function row(name, s) {
  console.log(`${name.padEnd(34)} ${kb(s.raw)} ${kb(s.gzip)} ${kb(s.br)}`);
}
function add(a, b) {
  return { raw: a.raw + b.raw, gzip: a.gzip + b.gzip, br: a.br + b.br };
}

if (!existsSync(join(dist, "index.html"))) {
  console.error("dist/index.html missing: run `npm run build` in frontend/");
  process.exit(1);
}
const html = readFileSync(join(dist, "index.html"), "utf8");
const first = new Set();
for (const m of html.matchAll(/<(?:script[^>]*\ssrc|link[^>]*\shref)="\.\/(assets\/[^"]+\.(?:js|css))"/g)) first.add(m[1]);

console.log(`${"first load".padEnd(34)} ${"raw".padStart(11)} ${"gzip".padStart(11)} ${"brotli".padStart(11)}`);
let js = { raw: 0, gzip: 0, br: 0 };
let css = { raw: 0, gzip: 0, br: 0 };
for (const f of [...first].sort()) {
  const s = sizes(readFileSync(join(dist, f)));
  row("  " + f.replace("assets/", ""), s);
  if (f.endsWith(".css")) css = add(css, s);
  else js = add(js, s);
}
row("JavaScript, first load", js);
row("CSS, first load", css);
row("index.html", sizes(Buffer.from(html)));

let lazy = { raw: 0, gzip: 0, br: 0 };
const lazyFiles = readdirSync(join(dist, "assets")).filter((f) => !first.has("assets/" + f) && /\.(js|css)$/.test(f));
for (const f of lazyFiles) lazy = add(lazy, sizes(readFileSync(join(dist, "assets", f))));
row(`lazy chunks (${lazyFiles.length})`, lazy);

if (!withBrowser) process.exit(0);

const harness = await import(join(root, "tests/e2e/lib/harness.mjs"));
if (!existsSync(harness.hostBinary)) {
  console.log(`\nno host at ${harness.hostBinary}: timing skipped`);
  process.exit(0);
}
const host = await harness.startHost();
const url = await host.waitWindow("main");
const browser = await harness.launchBrowser();
const samples = { fp: [], fcp: [], screen: [] };
try {
  for (let i = 0; i < runs + 1; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.locator("[data-screen]").first().waitFor({ timeout: 20000 });
    const t = await page.evaluate(() => {
      const paint = Object.fromEntries(performance.getEntriesByType("paint").map((e) => [e.name, e.startTime]));
      const screen = performance.getEntriesByName("orvane-screen")[0]?.startTime ?? performance.now();
      return { fp: paint["first-paint"], fcp: paint["first-contentful-paint"], screen };
    });
    await context.close();
    if (i === 0) continue; // the first run warms the browser's own caches
    samples.fp.push(t.fp);
    samples.fcp.push(t.fcp);
    samples.screen.push(t.screen);
  }
} finally {
  await browser.close();
  await host.stop();
}
const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
console.log(`\nchromium via web shell, ${runs} runs (median, ms from navigation start)`);
console.log(`  first paint              ${median(samples.fp).toFixed(1)}`);
console.log(`  first contentful paint   ${median(samples.fcp).toFixed(1)}`);
console.log(`  a screen stands          ${median(samples.screen).toFixed(1)}`);
