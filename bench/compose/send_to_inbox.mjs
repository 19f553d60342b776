#!/usr/bin/env node
// Compose and send, end to end: with the undo delay at 0, the time from the
// click on "Gönder" in a compose panel of the host's page in chromium to
// (a) the "Gönderildi" toast in that page and (b) the message stored in the
// recipient's inbox on a real orvane-server, seen as the server's live `mail`
// event for the recipient on a stream of the benchmark's own (a device
// session of its own; every arrival is checked afterwards in the inbox).
// Deniz writes to Ekin, both signed in in the host. Prints p50/p99 over N sends.
//
//   ORVANE_BUILD_DIR=build scripts/in-session.sh node bench/compose/send_to_inbox.mjs [--count N]
//
// Needs a built host and server (ORVANE_BUILD_DIR, default build/) and
// Debian's chromium.
import { performance } from "node:perf_hooks";
import { readFileSync } from "node:fs";
import { request as httpsRequest } from "node:https";
import { startServer, startHost, launchBrowser, openPage } from "../../tests/e2e/lib/harness.mjs";

const args = process.argv.slice(2);
const COUNT = args.includes("--count") ? Number(args[args.indexOf("--count") + 1]) : 30;
const DENIZ = { email: "deniz@orvane.test", password: "Deniz-Demo-2026" };
const EKIN = { email: "ekin@orvane.test", password: "Ekin-Demo-2026" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Ekin's own device session and live stream on the server: resolves each `mail` event's arrival time. */
async function watchInbox(server, who) {
  const ca = readFileSync(server.caFile);
  const call = (method, path, body, token) =>
    new Promise((resolve, reject) => {
      const req = httpsRequest(new URL(path, server.url), { method, ca, headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) } }, (res) => {
        if (path.endsWith("live")) return resolve(res);
        let text = "";
        res.on("data", (d) => (text += d));
        res.on("end", () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
      });
      req.on("error", reject);
      req.end(body ? JSON.stringify(body) : undefined);
    });
  const r = await call("POST", "accounts", { ...who, deviceName: "bench", supportsTotp: true });
  if (r.status !== 201) throw new Error(`bench sign-in: ${JSON.stringify(r)}`);
  const account = r.body.account.id;
  const arrivals = [];
  const stream = await call("GET", "live", null, r.body.token);
  let buf = "";
  stream.setEncoding("utf8");
  stream.on("data", (d) => {
    buf += d;
    let cut;
    while ((cut = buf.indexOf("\n\n")) >= 0) {
      const block = buf.slice(0, cut);
      buf = buf.slice(cut + 2);
      if (/^event: mail$/m.test(block) && block.includes(account)) arrivals.push(Date.now());
    }
  });
  return { arrivals, close: () => stream.destroy() };
}

function pct(values, p) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

const server = await startServer({ demo: true });
const host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
let browser;
try {
  await host.waitWindow("main");
  const api = async (method, path, body) => {
    const r = await host.call("main", "api", { method, path, body: body ?? null, timeoutMs: 60000, lang: "tr" });
    return r.body ?? { status: 0 };
  };
  const signIn = async (who) => {
    const r = await api("POST", "/v1/accounts", { ...who, deviceName: "x", supportsTotp: true });
    if (r.status !== 201) throw new Error(`sign-in: ${JSON.stringify(r)}`);
    await api("PUT", `/v1/accounts/${r.body.account.id}/user-prefs`, { welcomeSeen: true });
    return r.body.account.id;
  };
  const deniz = await signIn(DENIZ);
  const ekin = await signIn(EKIN);
  const watch = await watchInbox(server, EKIN);

  browser = await launchBrowser();
  const { page } = await openPage(browser, host.windows.get("main"));
  await page.addInitScript((id) => {
    const key = "orvane.desktop.settings.v1";
    const s = JSON.parse(localStorage.getItem(key) || "{}");
    localStorage.setItem(key, JSON.stringify({ ...s, activeAccount: id, undoSeconds: 0 }));
  }, deniz);
  await page.reload();
  await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });

  const toastMs = [];
  const inboxMs = [];
  for (let i = 0; i < COUNT; i++) {
    const subject = `Ölçüm ${Math.random().toString(36).slice(2)} ${i}`; // matches no earlier subject: no suggestion list
    await page.locator("button.new-message").click();
    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    const to = panel.getByLabel("Kime", { exact: true });
    await to.fill(EKIN.email);
    await to.press("Enter");
    await panel.getByLabel("Konu", { exact: true }).fill(subject);
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.type("Merhaba");
    // A toast added after the click, seen by a MutationObserver in the page.
    await page.evaluate(() => {
      window.__sentToast = new Promise((resolve) => {
        const seen = (n) => n.nodeType === 1 && (n.matches?.(".toast") ? n : n.querySelector?.(".toast"))?.textContent?.includes("Gönderildi");
        const mo = new MutationObserver((records) => {
          for (const r of records) for (const n of r.addedNodes) if (seen(n)) { mo.disconnect(); resolve(Date.now()); return; }
        });
        mo.observe(document.body, { childList: true, subtree: true });
      });
    });
    const mark = watch.arrivals.length;
    // The click as the page sees it, not when the driver starts clicking.
    await page.evaluate(() => {
      window.__clickAt = new Promise((resolve) =>
        document.addEventListener("click", (e) => resolve(Date.now()), { capture: true, once: true }),
      );
    });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const clickAt = await page.evaluate(() => window.__clickAt);
    const toastSeen = page.evaluate(() => window.__sentToast);
    let arrived = 0;
    const deadline = performance.now() + 30000;
    while (!arrived) {
      const at = watch.arrivals.slice(mark).find((t) => t >= clickAt);
      if (at) arrived = at - clickAt;
      else if (performance.now() > deadline) throw new Error(`no mail event for "${subject}"`);
      else await sleep(2);
    }
    const listed = await api("GET", `/v1/accounts/${ekin}/messages?folder=inbox`);
    if (!listed.body?.items?.some((m) => m.subject === subject)) throw new Error(`"${subject}" is not in the inbox`);
    inboxMs.push(arrived);
    toastMs.push((await toastSeen) - clickAt);
    await sleep(200);
  }
  const line = (name, v) => console.log(`${name.padEnd(34)} p50 ${pct(v, 50).toFixed(1)} ms   p99 ${pct(v, 99).toFixed(1)} ms   (n=${v.length})`);
  console.log(`compose → send, undo delay 0, ${COUNT} messages Deniz → Ekin on loopback`);
  line("click → \"Gönderildi\" toast", toastMs);
  line("click → in the recipient's inbox", inboxMs);
  watch.close();
} finally {
  await browser?.close();
  await host.stop();
  await server.stop();
}
