#!/usr/bin/env node
// The mail screen's front-end figures in chromium through the host's web
// shell, on a folder of N messages (default 100 000): time to the first list
// render, frames dropped while scrolling through the folder (paging in as it
// goes), and the time from a click on a row to the body shown in the pane.
//
//   node bench/mail/frontend.mjs [--messages N] [--scroll-rows N] [--clicks N]
//                                [--server [--data DIR]]
//
// Without --server the service's answers are made up in the page's own
// transport (the `api` command), so the figures are those of the page alone.
// With --server the page talks through the host to a real orvane-server whose
// demo account's inbox gets N generated messages (`orvane-server fill`) on top
// of its demo mail; --data DIR keeps that data folder (filled once, reused on
// later runs). Needs a built host and server (ORVANE_BUILD_DIR, default build/)
// and Debian's chromium.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { startHost, startServer, launchBrowser, openPage, serverBinary, tempDir } from "../../tests/e2e/lib/harness.mjs";

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const TOTAL = opt("--messages", 100000);
const SCROLL_ROWS = opt("--scroll-rows", 20000);
const CLICKS = opt("--clicks", 20);
const REAL = args.includes("--server");
const DATA = args.includes("--data") ? args[args.indexOf("--data") + 1] : null;
const DEMO = { email: "deniz@orvane.test", password: "Deniz-Demo-2026" };
const PAGE = 100;
const ACC = "bench-account-1";

const names = ["Ayşe Kaya", "Mehmet Demir", "Zeynep Şahin", "Can Öztürk", "Elif Çelik", "Burak Yıldız", "Selin Aydın", "Emre Koç"];
const words = "toplantı fatura proje teklif rapor sözleşme sipariş kargo ödeme hatırlatma bülten duyuru".split(" ");
function item(i) {
  const n = names[i % names.length];
  return {
    uid: TOTAL - i,
    messageId: `<m${i}@bench.test>`,
    threadId: `t${Math.floor(i / 3)}`,
    subject: `${words[i % words.length]} ${words[(i * 7) % words.length]} #${TOTAL - i}`,
    from: { name: n, address: `${n.split(" ")[0].toLowerCase()}@ornek.test` },
    to: [{ name: "Deniz", address: "deniz@orvane.test" }],
    cc: [],
    date: new Date(Date.UTC(2026, 5, 1) - i * 600000).toISOString(),
    preview: `Merhaba, ${words[(i * 3) % words.length]} ile ilgili kısa bir not. Ek bilgi için aşağıya bakın.`,
    seen: i % 5 !== 0,
    flagged: i % 17 === 0,
    answered: i % 11 === 0,
    hasAttachments: i % 7 === 0,
    draft: false,
    labels: [],
  };
}
function detail(uid) {
  const i = TOTAL - uid;
  const html = `<div><p>Merhaba Deniz,</p>${"<p>Bu bir deneme postasıdır; tablo ve bağlantılar içerir. <a href=\"https://ornek.test/x\">bağlantı</a></p>".repeat(30)}<table border=1>${"<tr><td>a</td><td>b</td><td>c</td></tr>".repeat(20)}</table></div>`;
  return { ...item(i), html, text: "", hasRemoteContent: false, attachments: [], bcc: [], replyTo: [], readReceiptTo: null, mdnSent: false, seen: true };
}

function answer(method, path) {
  const [p, q = ""] = path.split("?");
  const params = new URLSearchParams(q);
  const ok = (body) => ({ status: 200, body });
  if (p === "/v1/accounts") return ok([{ id: ACC, email: "deniz@orvane.test", displayName: "Deniz", needsReauth: false, vipOnly: false }]);
  if (p === "/v1/health") return ok({ now: Date.now() });
  if (p === "/v1/app/version") return ok({ update: false, required: false });
  const m = p.match(/^\/v1\/accounts\/[^/]+\/(.*)$/);
  if (!m) return { status: 404, body: { error: "yok", code: "not_found" } };
  const rest = m[1];
  if (rest === "user-prefs") return ok({ welcomeSeen: true, ui: {} });
  if (rest === "folders")
    return ok([
      { path: "INBOX", name: "INBOX", role: "inbox", delimiter: ".", unread: TOTAL / 5, total: TOTAL, selectable: true },
      { path: "Sent", name: "Sent", role: "sent", delimiter: ".", unread: 0, total: 10, selectable: true },
      { path: "Trash", name: "Trash", role: "trash", delimiter: ".", unread: 0, total: 0, selectable: true },
      { path: "Archive", name: "Archive", role: "archive", delimiter: ".", unread: 0, total: 0, selectable: true },
    ]);
  if (rest === "storage") return ok({ usedBytes: 2.1e9, quotaBytes: 5e9, source: "quota" });
  if (rest === "messages") {
    const at = Number(params.get("cursor") || 0);
    const items = Array.from({ length: Math.max(0, Math.min(PAGE, TOTAL - at)) }, (_, k) => item(at + k));
    return ok({ items, nextCursor: at + PAGE < TOTAL ? String(at + PAGE) : null, uidValidity: 1, sort: null });
  }
  if (rest === "message") return ok(detail(Number(params.get("uid"))));
  if (rest === "thread") return ok([]);
  if (method === "POST" && rest === "flags") return { status: 204, body: null };
  if (method === "POST" && rest === "addressbook/lookup") return ok({ found: {} });
  return { status: 404, body: { error: "yok", code: "not_found" } };
}

const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

/** A data folder whose demo inbox holds TOTAL generated messages more than its demo mail. */
async function filledData() {
  const dir = DATA ?? tempDir("orvane-bench-mail-");
  if (existsSync(join(dir, "filled"))) return { dir, fill: null };
  const first = await startServer({ demo: true, dataDir: dir });
  await first.stop();
  const out = execFileSync(serverBinary, ["fill", "--data", dir, "--to", DEMO.email, "--count", String(TOTAL), "--folder", "inbox"], { encoding: "utf8" });
  execFileSync("touch", [join(dir, "filled")]);
  return { dir, fill: JSON.parse(out.trim().split("\n").pop()) };
}

let server = null;
let host;
let fill = null;
if (REAL) {
  const data = await filledData();
  fill = data.fill;
  server = await startServer({ demo: false, dataDir: data.dir });
  host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
} else {
  host = await startHost({});
}
const url = await host.waitWindow("main");
const browser = await launchBrowser();
try {
  if (REAL) {
    const call = (method, path, body) => host.call("main", "api", { method, path, body: body ?? null, timeoutMs: 60000, lang: "tr" });
    const r = await call("POST", "/v1/accounts", { ...DEMO, platform: "windows", deviceName: "Windows · Orvane Masaüstü", supportsTotp: true });
    const id = r.body?.body?.account?.id;
    if (r.body?.status !== 201 || !id) throw new Error(`signing in failed: ${JSON.stringify(r.body).slice(0, 300)}`);
    await call("PUT", `/v1/accounts/${id}/user-prefs`, { welcomeSeen: true });
  }
  const { page, context } = await openPage(browser, url);
  if (!REAL) {
    await page.route("**/ipc/has_session", (r) => r.fulfill({ status: 200, contentType: "application/json", body: "true" }));
    await page.route("**/ipc/api", async (r) => {
      const a = JSON.parse(r.request().postData() || "{}");
      r.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer(a.method, a.path)) });
    });
  }
  const pageSize = [];
  page.on("response", async (res) => {
    if (!REAL || !res.url().endsWith("/ipc/api")) return;
    const req = JSON.parse(res.request().postData() || "{}");
    if (!/\/messages\?/.test(req.path ?? "")) return;
    const b = await res.json().catch(() => null);
    if (Array.isArray(b?.body?.items)) pageSize.push(b.body.items.length);
  });

  // First list render, from navigation: noted in the page when the first row
  // enters the document (the test driver's polling would add its own delay).
  await page.addInitScript(() => {
    new MutationObserver((_, obs) => {
      if (document.querySelector(".list-scroll .row")) {
        window.__firstRow = performance.now();
        obs.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const firstRender = [];
  for (let run = 0; run < 5; run++) {
    await page.reload();
    await page.locator(".list-scroll .row").first().waitFor({ timeout: 30000 });
    firstRender.push(await page.evaluate(() => window.__firstRow));
  }
  // Scroll through the folder at a steady pace, counting long frames.
  const scroll = await page.evaluate(async (rowsToScroll) => {
    const el = document.querySelector(".list-scroll");
    const rowH = document.querySelector(".list-scroll .row").getBoundingClientRect().height;
    const target = rowsToScroll * rowH;
    const frames = [];
    let last = performance.now();
    const started = last;
    let stalled = 0; // frames at the end of the rows loaded so far, waiting for the next page
    await new Promise((done) => {
      const step = (now) => {
        frames.push(now - last);
        last = now;
        const before = el.scrollTop;
        el.scrollTop += 2400 / 60; // about 2 400 px per second
        if (el.scrollTop === before) stalled++;
        const rendered = document.querySelectorAll(".list-scroll .row").length;
        if (el.scrollTop >= target || now - started > 600000 || rendered === 0) return done();
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const budget = 1000 / 60;
    const dropped = frames.reduce((n, f) => n + Math.max(0, Math.round(f / budget) - 1), 0);
    return { frames: frames.length, dropped, stalled, seconds: (last - started) / 1000, worst: Math.max(...frames), rows: Math.round(el.scrollTop / rowH), inDom: document.querySelectorAll(".list-scroll .row").length };
  }, SCROLL_ROWS);

  // Click to body shown.
  await page.locator(".list-scroll").evaluate((el) => (el.scrollTop = 0));
  await page.waitForTimeout(300);
  const clicks = [];
  for (let i = 0; i < CLICKS; i++) {
    const ms = await page.evaluate(async ({ index, real }) => {
      const rows = [...document.querySelectorAll(".list-scroll .row")].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
      const row = rows[index % rows.length];
      const uid = row.getAttribute("data-uid");
      const t0 = performance.now();
      row.click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const art = document.querySelector(`[data-pane=message][data-uid="${uid}"] iframe.body-frame`);
        const body = art?.contentDocument?.body;
        // Made-up bodies are known; real ones only have to be there, laid out.
        const shown = real ? body && body.textContent.trim().length > 0 && art.getBoundingClientRect().height > 20 : body && body.textContent.includes("Merhaba Deniz") && art.getBoundingClientRect().height > 200;
        if (shown) return performance.now() - t0;
        if (performance.now() - t0 > 10000) return NaN;
      }
    }, { index: i + 5, real: REAL });
    clicks.push(ms);
  }

  if (REAL) {
    console.log(`orvane-server, inbox of ${TOTAL} generated messages + demo mail${fill ? ` (fill: ${fill.seconds.toFixed(1)} s)` : ""}, ${pageSize.length} list pages fetched of ${pageSize[0] ?? "?"} items`);
  } else console.log(`folder of ${TOTAL} messages, pages of ${PAGE}`);
  console.log(`first list render from navigation: median ${pct(firstRender, 50).toFixed(0)} ms (5 loads)`);
  console.log(
    `scroll through ${scroll.rows} rows at ~2400 px/s: ${scroll.frames} frames, ${scroll.dropped} dropped (${((100 * scroll.dropped) / (scroll.frames + scroll.dropped)).toFixed(1)} %), worst frame ${scroll.worst.toFixed(0)} ms, ${scroll.stalled} frames waiting at the end of the loaded rows, ${scroll.seconds.toFixed(1)} s, ${scroll.inDom} rows in the document`,
  );
  console.log(`click to body shown: p50 ${pct(clicks, 50).toFixed(0)} ms, p99 ${pct(clicks, 99).toFixed(0)} ms (${CLICKS} clicks)`);
  await context.close();
} finally {
  await browser.close();
  await host.stop();
  await server?.stop();
}
