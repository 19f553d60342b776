// New mail, live: a delivery reaches the open inbox through the host's live
// channel, the counts and the unread badge follow, a notification request
// reaches a notification server of our own on the session bus the test runs
// in, and a click on it opens the message. In chromium through the real host
// and orvane-server. Run inside scripts/in-session.sh (a private session bus).
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { startServer, startHost, launchBrowser, serverBinary, tempDir, notBuilt } from "./lib/harness.mjs";
import { DENIZ as DEMO, LAST_UID_KEY as LAST_UID, hostApi, signIn, eml } from "./lib/mail.mjs";
import { startPeers, sleep } from "../desktop/lib.mjs";

const noBus = process.env.DBUS_SESSION_BUS_ADDRESS ? "" : "no session bus (run inside scripts/in-session.sh)";

describe("new mail, live", { skip: notBuilt || noBus || false }, () => {
  let server, host, api, browser, peers, accountId, dataDir, inboxPath;

  const acc = (p) => `/v1/accounts/${accountId}${p}`;

  /** `orvane-server deliver` on the running server's data folder; resolves when it has exited. */
  function deliver(raw) {
    return new Promise((resolve, reject) => {
      const p = spawn(serverBinary, ["deliver", "--data", dataDir, "--to", DEMO.email], { stdio: ["pipe", "ignore", "inherit"] });
      p.on("error", reject);
      p.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`deliver exited with ${code}`))));
      p.stdin.end(raw);
    });
  }
  const inboxUnread = async () => {
    const f = await api("GET", acc("/folders"));
    return f.body.find((x) => x.role === "inbox").unread;
  };
  const uidOf = async (subject) => {
    const r = await api("GET", acc("/messages?folder=inbox"));
    return r.body.items.find((i) => i.subject === subject)?.uid;
  };

  before(async () => {
    peers = await startPeers({ env: { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS } }, { notifications: true });
    dataDir = tempDir("orvane-server-");
    server = await startServer({ demo: true, dataDir });
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    browser = await launchBrowser();
    accountId = await signIn(api, DEMO, { platform: "windows" });
    inboxPath = (await api("GET", acc("/folders"))).body.find((f) => f.role === "inbox").path;
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    await peers?.stop();
  });

  /**
   * The mail screen in a fresh context, with every `set_unread` call recorded;
   * resolves once the first inbox check has recorded its baseline (unless
   * `baseline` is false: then once the inbox list shows) and the live stream is open.
   */
  const contexts = [];
  async function mailPage({ baseline = true } = {}) {
    for (const c of contexts.splice(0)) await c.close().catch(() => {}); // one mail screen at a time
    const context = await browser.newContext({ locale: "tr-TR" });
    contexts.push(context);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const unread = [];
    await page.route("**/ipc/set_unread", (route) => {
      unread.push(JSON.parse(route.request().postData()));
      return route.continue();
    });
    let liveStarted = false;
    await page.route("**/ipc/live_start", (route) => {
      liveStarted = true;
      return route.continue();
    });
    await page.goto(host.windows.get("main"));
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    if (baseline) await page.waitForFunction(([key, id]) => (localStorage.getItem(key) ?? "").includes(id), [LAST_UID, accountId], { timeout: 15000 });
    else await page.locator(".list-scroll .row").first().waitFor({ timeout: 15000 });
    // Deliveries made before this page listens and the host's stream to the
    // server is open would only show at the next poll: wait for both (the
    // stream of an earlier page may still be open, so the page's own
    // `live_start` is awaited too; it is called once its listener is in place).
    for (let i = 0; i < 100; i++) {
      const live = liveStarted ? await server.admin("GET", "/live").catch(() => null) : null;
      if (live?.body?.streams > 0) break;
      await sleep(100);
    }
    return { context, page, errors, unread };
  }
  const row = (page, subject) => page.locator(".list-scroll .row", { hasText: subject }).first();
  const inboxCount = (page) => page.locator(`.nav-link[data-folder="${inboxPath}"] .count`).first();
  const notifyCall = (subject, after, timeoutMs = 8000) =>
    peers.events.wait((e) => e.event === "notify" && e.body.includes(subject), { after, timeoutMs, what: `a notification about ${subject}` });

  test("a delivery shows in the open inbox within a second; counts, badge and notification follow; a click opens it", async () => {
    const { page, context, errors, unread } = await mailPage();
    const before = await inboxUnread();
    await inboxCount(page).waitFor();
    assert.equal(await inboxCount(page).textContent(), String(before));
    assert.ok(unread.some((u) => u.count === before), `set_unread before: ${JSON.stringify(unread.map((u) => u.count))}`);

    const subject = `Canlı ${Date.now()}`;
    const mark = peers.events.length;
    await deliver(eml({ subject }));
    // Polling runs at most every 30 s, so a row within a few seconds came by the
    // live channel; how fast it comes is measured by bench/live, not here.
    await row(page, subject).waitFor({ timeout: 10000 });
    assert.match((await row(page, subject).getAttribute("class")) ?? "", /\bunread\b/);
    // Screen readers are told too, without the focus moving.
    await page.getByRole("status").filter({ hasText: "Yeni posta geldi" }).waitFor({ timeout: 10000 });

    // The folder count and the announced total follow the delivery.
    await page.waitForFunction(([sel, n]) => document.querySelector(sel)?.textContent === String(n), [`.nav-link[data-folder="${inboxPath}"] .count`, before + 1], {
      timeout: 10000,
    });
    const deadline = Date.now() + 10000;
    while (!unread.some((u) => u.count === before + 1) && Date.now() < deadline) await sleep(50);
    const last = unread.at(-1);
    assert.equal(last.count, before + 1);
    assert.equal(last.badge, true);

    // The badge image: 32 × 32 RGBA, a red disc over the square, the count in white a little below the centre.
    assert.equal(last.overlay.length, 4096);
    const px = (x, y) => last.overlay.slice((y * 32 + x) * 4, (y * 32 + x) * 4 + 4);
    assert.equal(px(0, 0)[3], 0, "a corner lies outside the disc");
    assert.deepEqual(px(16, 1).slice(0, 3), [0xd9, 0x30, 0x25], "the top of the disc");
    assert.equal(px(16, 1)[3], 255);
    const white = [];
    for (let y = 0; y < 32; y++) for (let x = 0; x < 32; x++) {
      const [r, g, b, a] = px(x, y);
      if (a === 255 && r > 230 && g > 230 && b > 230) white.push([x, y]);
    }
    assert.ok(white.length > 20, `white pixels: ${white.length}`);
    const ys = white.map(([, y]) => y);
    const xs = white.map(([x]) => x);
    const mid = (v) => (Math.min(...v) + Math.max(...v)) / 2;
    assert.ok(Math.abs(mid(xs) - 15.5) <= 2 && Math.abs(mid(ys) - 15.5) <= 3, `text centred at ${mid(xs)},${mid(ys)}`);

    // The notification request as the notification server got it.
    const note = await notifyCall(subject, mark);
    assert.equal(note.summary, DEMO.email);
    assert.equal(note.body, `Ayşe Kaya <ayse@ornek.test>\n${subject}`);
    assert.equal(note.hints["sound-name"], "message-new-email");
    assert.equal(peers.events.items.slice(mark).filter((e) => e.event === "notify").length, 1, "one notification");

    // Somewhere else in the program, a click on it opens the inbox with the message selected.
    const sent = (await api("GET", acc("/folders"))).body.find((f) => f.role === "sent").path;
    await page.locator(`.nav-link[data-folder="${sent}"]`).first().click();
    await page.locator(`.list[data-folder="${sent}"]`).waitFor();
    const uid = await uidOf(subject);
    peers.send({ cmd: "invoke", id: note.id, action: "default" });
    await page.locator(`[data-pane=message][data-uid="${uid}"]`).waitFor({ timeout: 5000 });
    assert.equal(await page.locator(".message-subject").first().innerText().then((s) => s.includes(subject)), true);
    assert.equal(await row(page, subject).getAttribute("aria-selected"), "true");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("mail delivered at once after the inbox shows, before the first check, still reaches the list", async () => {
    const { page, context, errors } = await mailPage({ baseline: false });
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), LAST_UID), null, "no baseline yet");
    const subject = `Hemen ${Date.now()}`;
    await deliver(eml({ subject }));
    await row(page, subject).waitFor({ timeout: 10000 });
    // A first check records the baseline and notifies nothing, but the list is current.
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("several deliveries at once give one notification with the count", async () => {
    const { page, context } = await mailPage();
    const mark = peers.events.length;
    const tag = Date.now();
    for (let i = 0; i < 3; i++) await deliver(eml({ subject: `Toplu ${tag} ${i}`, from: `Kişi ${i} <k${i}@ornek.test>` }));
    await row(page, `Toplu ${tag} 2`).waitFor({ timeout: 10000 });
    const note = await peers.events.wait((e) => e.event === "notify" && /yeni posta/.test(e.body), { after: mark, timeoutMs: 8000 });
    await sleep(3500); // the 3 s check after the last hint finds nothing more
    const notes = peers.events.items.slice(mark).filter((e) => e.event === "notify");
    // The hints may split the three into one notification for the first and one for the rest;
    // every message is announced exactly once.
    const announced = notes.reduce((n, e) => n + (Number(/^(\d+) yeni posta/.exec(e.body)?.[1]) || 1), 0);
    assert.equal(announced, 3, JSON.stringify(notes.map((e) => e.body)));
    assert.match(note.body, /^\d+ yeni posta\nKişi \d: Toplu/);
    await context.close();
  });

  test("a VIP-only account notifies only for VIP senders", async () => {
    assert.equal((await api("GET", acc("/vip"))).status, 200);
    await api("POST", acc("/vip"), { address: "@vip.test" });
    assert.equal((await api("PATCH", acc(""), { vipOnly: true })).status, 204);
    try {
      const { page, context } = await mailPage();
      const mark = peers.events.length;
      const tag = Date.now();
      await deliver(eml({ subject: `Sıradan ${tag}`, from: "Biri <biri@ornek.test>" }));
      // The ordinary mail still reaches the list; it only raises no notification.
      await row(page, `Sıradan ${tag}`).waitFor({ timeout: 10000 });
      await sleep(3500);
      await deliver(eml({ subject: `Önemli ${tag}`, from: "Patron <patron@vip.test>" }));
      await notifyCall(`Önemli ${tag}`, mark);
      const bodies = peers.events.items.slice(mark).filter((e) => e.event === "notify").map((e) => e.body);
      assert.deepEqual(bodies, [`Patron <patron@vip.test>\nÖnemli ${tag}`]);
      await context.close();
    } finally {
      await api("PATCH", acc(""), { vipOnly: false });
    }
  });

  test("after the server restarts, the live channel comes back on its back-off schedule and mail arrives at once", async () => {
    const { page, context } = await mailPage();
    const port = new URL(server.url).port;
    // The streams end when the stop begins; the stop itself takes a while.
    const stoppedAt = Date.now();
    await server.stop();
    server = await startServer({ demo: true, dataDir, args: ["--listen", `127.0.0.1:${port}`] });
    // Until the channel is back a delivery raises no hint (the next poll is a minute away):
    // one probe a second until a row shows up.
    const tag = Date.now();
    let back = 0;
    for (let i = 0; i < 25 && !back; i++) {
      await deliver(eml({ subject: `Yoklama ${tag} ${i}` }));
      if (await page.locator(".list-scroll .row", { hasText: `Yoklama ${tag}` }).first().isVisible()) back = Date.now() - stoppedAt;
      else await sleep(1000);
    }
    assert.ok(back > 0, "the live channel did not come back");
    // The back-off schedule itself is checked with an injected clock in the host's unit tests.
    const subject = `Yeniden ${Date.now()}`;
    const mark = peers.events.length;
    await deliver(eml({ subject }));
    await row(page, subject).waitFor({ timeout: 10000 });
    await notifyCall(subject, mark);
    await context.close();
  });
});
