#!/usr/bin/env node
// New mail, end to end: for N deliveries one after another through the admin
// interface of a real orvane-server, the time from the delivery request to
// (a) the new row in the open inbox of the host's page in chromium (a
// MutationObserver in the page looks for the message's unique subject) and
// (b) the notification request reaching a notification server of our own on
// the session bus. Prints p50/p99 of both.
//
//   cd tests && ORVANE_BUILD_DIR=../build ../scripts/in-session.sh node ../bench/live/deliver_to_row.mjs [--count N]
//
// Needs a built host and server (ORVANE_BUILD_DIR, default build/), Debian's
// chromium and a private session bus (scripts/in-session.sh).
import { performance } from "node:perf_hooks";
import { openPage } from "../../tests/e2e/lib/harness.mjs";
import { DENIZ as DEMO, LAST_UID_KEY, startMailRig, eml } from "../../tests/e2e/lib/mail.mjs";
import { startPeers } from "../../tests/desktop/lib.mjs";

const args = process.argv.slice(2);
const COUNT = args.includes("--count") ? Number(args[args.indexOf("--count") + 1]) : 100;
const now = () => performance.timeOrigin + performance.now(); // the page uses the same base

if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
  console.error("no session bus: run inside scripts/in-session.sh");
  process.exit(2);
}

function pct(values, p) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

const peers = await startPeers({ env: { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS } }, { notifications: true });
// Deniz alone signed in on the host.
const rig = await startMailRig({ accounts: [DEMO] }).catch(async (e) => {
  await peers.stop();
  throw e;
});
try {
  const { server, host } = rig;
  const [accountId] = rig.ids;
  const { page, errors } = await openPage(rig.browser, host.windows.get("main"));
  await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
  await page.locator(".list-scroll .row").first().waitFor({ timeout: 20000 });
  // The first inbox check records the baseline; later mail counts as new.
  await page.waitForFunction(([key, id]) => (localStorage.getItem(key) ?? "").includes(id), [LAST_UID_KEY, accountId], { timeout: 20000 });

  const tag = `Ölçüm ${Date.now()}`;
  await page.evaluate((tag) => {
    const seen = (window.__benchRows = {});
    const re = new RegExp(`${tag} (\\d+)`);
    const look = () => {
      const t = performance.timeOrigin + performance.now();
      for (const el of document.querySelectorAll(".list-scroll .row .row-subject")) {
        const m = re.exec(el.textContent ?? "");
        if (m && seen[m[1]] === undefined) seen[m[1]] = t;
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, tag);

  const toRow = [];
  const toNote = [];
  for (let i = 0; i < COUNT; i++) {
    const subject = `${tag} ${i}`;
    const note = peers.events
      .wait((e) => e.event === "notify" && e.body.includes(subject), { after: peers.events.length, timeoutMs: 30000, what: `a notification about ${subject}` })
      .then(now);
    const t0 = now();
    const r = await server.admin("POST", `/deliver?to=${encodeURIComponent(DEMO.email)}`, eml({ subject, id: `${Date.now()}.${Math.random().toString(36).slice(2)}` }));
    if (r.status !== 200) throw new Error(`delivery ${i}: ${r.status} ${JSON.stringify(r.body)}`);
    const rowAt = await page
      .waitForFunction((k) => window.__benchRows[k], String(i), { timeout: 30000, polling: 20 })
      .then((h) => h.jsonValue());
    toRow.push(rowAt - t0);
    toNote.push((await note) - t0);
  }

  const fmt = (v) => `${v.toFixed(1)} ms`;
  console.log(`deliveries: ${COUNT}`);
  console.log(`delivery → row in the list:          p50 ${fmt(pct(toRow, 50))}  p99 ${fmt(pct(toRow, 99))}  max ${fmt(Math.max(...toRow))}`);
  console.log(`delivery → notification on the bus:  p50 ${fmt(pct(toNote, 50))}  p99 ${fmt(pct(toNote, 99))}  max ${fmt(Math.max(...toNote))}`);
  if (errors.length) console.log(`page errors: ${errors.join("; ")}`);
} finally {
  await rig.stop();
  await peers.stop();
}
