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
import { EKIN, sleep, startMailRig, mailPage, newMessage, findBySubject } from "../../tests/e2e/lib/mail.mjs";

const args = process.argv.slice(2);
const COUNT = args.includes("--count") ? Number(args[args.indexOf("--count") + 1]) : 30;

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

// Deniz and Ekin signed in on the host.
const rig = await startMailRig();
try {
  const { server, host, api } = rig;
  const [deniz, ekin] = rig.ids;
  const watch = await watchInbox(server, EKIN);
  const { page } = await mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });

  const toastMs = [];
  const inboxMs = [];
  for (let i = 0; i < COUNT; i++) {
    const subject = `Ölçüm ${Math.random().toString(36).slice(2)} ${i}`; // matches no earlier subject: no suggestion list
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Merhaba" });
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
    if (!(await findBySubject(api, ekin, subject)).length) throw new Error(`"${subject}" is not in the inbox`);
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
  await rig.stop();
}
