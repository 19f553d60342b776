#!/usr/bin/env node
// The month view of a calendar holding 10 000 events (single events over a year, a few
// hundred weekly and daily series among them): the service's answer for the month's
// occurrences (expansion included; p50/p99 over the runs, asked through the host as the page
// asks) and the first render of the month in chromium through the host's web shell.
//
//   node bench/frontend/calendar-month.mjs [--runs N]
//
// Needs a built host and server (ORVANE_BUILD_DIR, default build/) and Debian's chromium.
import { startServer, startHost, launchBrowser, openPage } from "../../tests/e2e/lib/harness.mjs";
import { DENIZ, SETTINGS_KEY, hostApi, signIn } from "../../tests/e2e/lib/mail.mjs";

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf("--runs") + 1]) || 50;
const DAY = 86400000;
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(p * v.length))];
const stamp = (ms) => new Date(ms).toISOString().replace(/[-:]/g, "").slice(0, 15) + "Z";

const server = await startServer({ demo: true });
const host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
let browser;
try {
  await host.waitWindow("main");
  const api = hostApi(host);
  const id = await signIn(api, DENIZ);
  const now = (await server.admin("GET", "/clock")).body.now;
  const first = new Date(now);
  const monthStart = Date.UTC(first.getUTCFullYear(), first.getUTCMonth(), 1);
  const yearStart = monthStart - 180 * DAY;

  // 10 000 events in files under the 2 MB import limit.
  const total = 10000, series = 300, perFile = 2500;
  for (let f = 0; f < total / perFile; f++) {
    let ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//TR\r\n";
    for (let i = f * perFile; i < (f + 1) * perFile; i++) {
      const start = yearStart + (i % 365) * DAY + (7 + (i % 11)) * 3600000;
      const rule = i < series ? (i % 3 ? "RRULE:FREQ=WEEKLY\r\n" : "RRULE:FREQ=DAILY;COUNT=200\r\n") : "";
      ics += `BEGIN:VEVENT\r\nUID:bench-${i}@test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:${stamp(start)}\r\nDTEND:${stamp(start + 3600000)}\r\n${rule}SUMMARY:Etkinlik ${i}\r\nEND:VEVENT\r\n`;
    }
    ics += "END:VCALENDAR\r\n";
    const r = await api("POST", `/v1/accounts/${id}/calendar/import`, { ics });
    if (r.status !== 200) throw new Error(`import: ${r.status} ${JSON.stringify(r.body)}`);
  }

  // The month view's range: 42 days from the Monday on or before the 1st.
  const wd = new Date(monthStart).getUTCDay();
  const from = new Date(monthStart - ((wd + 6) % 7) * DAY - 3 * 3600000).toISOString();
  const to = new Date(Date.parse(from) + 42 * DAY).toISOString();
  const path = `/v1/accounts/${id}/calendar/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`;
  const times = [];
  let count = 0;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const r = await api("GET", path);
    times.push(performance.now() - t);
    count = r.body.items.length;
  }
  console.log(`calendar events in store:          ${total} (${series} series)`);
  console.log(`month occurrences:                 ${count}`);
  console.log(`month events request p50:          ${pct(times, 0.5).toFixed(1)} ms`);
  console.log(`month events request p99:          ${pct(times, 0.99).toFixed(1)} ms`);

  browser = await launchBrowser();
  const renders = [];
  for (let i = 0; i < Math.min(runs, 10); i++) {
    const { page, context } = await openPage(browser, host.windows.get("main"));
    await page.addInitScript(([key, acc]) => {
      localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key) || "{}"), activeAccount: acc }));
      localStorage.setItem("orvane.calendar.mode", "month");
    }, [SETTINGS_KEY, id]);
    if (process.env.BENCH_STAGES)
      await page.addInitScript(() => {
        window.__lt = [];
        new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__lt.push([e.startTime, e.duration]))).observe({ type: "longtask", buffered: true });
      });
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 30000 });
    const t0 = await page.evaluate(() => performance.now());
    await page.keyboard.press("Control+3");
    const stages = await page.evaluate(async (start) => {
      const out = {};
      for (;;) {
        const s = document.querySelector("[data-screen=calendar]");
        if (s && !out.screen) out.screen = performance.now() - start;
        if (s && document.querySelector(".cal-cell") && !out.grid) out.grid = performance.now() - start;
        if (s && !s.hasAttribute("data-loading") && document.querySelectorAll(".cal-chip").length > 0) break;
        await new Promise((r) => requestAnimationFrame(r));
      }
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      out.painted = performance.now() - start;
      out.ipc = performance.getEntriesByType("resource").filter((e) => e.name.includes("ipc/") && e.startTime >= start).map((e) => [e.name.split("/").pop(), Math.round(e.startTime - start), Math.round(e.duration), e.transferSize]);
      out.longtasks = (window.__lt || []).filter((e) => e[0] >= start).map((e) => [Math.round(e[0] - start), Math.round(e[1])]);
      return out;
    }, t0);
    if (process.env.BENCH_STAGES) console.log(stages);
    const ms = stages.painted;
    renders.push(ms);
    await context.close();
  }
  console.log(`month first render p50:            ${pct(renders, 0.5).toFixed(1)} ms (Ctrl+3 to a painted grid, ${renders.length} runs)`);
  console.log(`month first render max:            ${Math.max(...renders).toFixed(1)} ms`);
} finally {
  await browser?.close();
  await host.stop();
  await server.stop();
}
