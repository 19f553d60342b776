// Compose windows and the send queue end to end in chromium through the real
// host (web shell) and orvane-server: Deniz writes to Ekin. A send counting
// down survives a reload of the main page and goes out once; a panel moves
// into a compose window whose send is relayed to the main window; the main
// window takes over the countdown of a window that went away; busy windows
// refuse to close; quitting waits for the send.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { startHost, notBuilt } from "./lib/harness.mjs";
import { EKIN, sleep, waitFor, hostApi, startMailRig, mailPage, newMessage, countBySubject as count, findBySubject } from "./lib/mail.mjs";

describe("compose windows and the send queue", { skip: notBuilt || false }, () => {
  let rig, server, host, api, deniz, ekin;
  const timings = [];

  const countBySubject = (id, subject, folder) => count(api, id, subject, folder);
  const windowBase = (label) => new URL(".", host.windows.get(label));
  const closeWindow = (label) => fetch(new URL("close", windowBase(label)), { method: "POST" });

  before(async () => {
    rig = await startMailRig();
    ({ server, host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(async () => {
    if (timings.length) console.log(`# pop-out to editor ready (ms): ${timings.join(", ")}`);
    await rig?.stop();
  });

  /** The mail screen of Deniz, with the given undo delay. */
  const openMail = (undoSeconds) => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds });

  /** Moves the panel into a compose window and opens that window's page in the same browser context. */
  async function popOut(page, context, panel) {
    const seen = host.lines.all.length;
    const t0 = Date.now();
    await panel.getByTitle("Ayrı pencerede aç").click();
    const [, label, url] = await host.lines.wait(/^window (msg-\d+) (\S+\?compose=[A-Za-z0-9]+)$/, 20000, { after: seen });
    host.windows.set(label, url);
    const win = await context.newPage();
    await win.goto(url);
    const editor = win.locator(".compose-panel.fill").getByLabel("Posta metni");
    await editor.waitFor({ timeout: 25000 });
    timings.push(Date.now() - t0);
    return { win, label };
  }

  test("the eleventh mail window is refused with the host's limit text", async () => {
    const seen = host.lines.all.length;
    for (let i = 0; i < 10; i++) {
      const r = await host.call("main", "open_message_window", { q: `${deniz}|inbox|${i + 1}` });
      assert.equal(r.status, 200, JSON.stringify(r.body));
    }
    const refused = await host.call("main", "open_message_window", { q: `${deniz}|inbox|99` });
    assert.notEqual(refused.status, 200);
    assert.equal(refused.body.error, "En çok 10 posta penceresi açılabilir");
    const labels = host.lines.all.slice(seen).map((l) => l.match(/^window (msg-\d+) (\S+)$/)).filter(Boolean);
    assert.equal(labels.length, 10);
    for (const [, label, url] of labels) {
      host.windows.set(label, url);
      await closeWindow(label);
      await host.lines.wait(new RegExp(`^closed ${label}$`), 5000);
    }
  });

  test("a send still counting down when the main page reloads goes out exactly once", async () => {
    const { page, context } = await openMail(5);
    const subject = `Yeniden yükleme ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Kaybolmamalı" });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    await page.locator(".toast", { hasText: "sn içinde gönderilecek" }).waitFor();
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    // The countdown goes on after the reload, with İptal et still offered.
    await page.locator(".toast", { hasText: "sn içinde gönderilecek" }).getByRole("button", { name: "İptal et" }).waitFor();
    assert.ok(await waitFor(async () => (await countBySubject(ekin, subject)) >= 1, 20000), "the message reached Ekin");
    await sleep(3000);
    assert.equal(await countBySubject(ekin, subject), 1);
    assert.equal(await countBySubject(deniz, subject, "sent"), 1);
    // Once sent it is no longer kept: another reload sends nothing more.
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    await sleep(2000);
    assert.equal(await countBySubject(ekin, subject), 1);
    await context.close();
  });

  test("Ayrı pencerede aç moves the panel into a compose window, whose send is relayed and arrives", async () => {
    const { page, context } = await openMail(2);
    const subject = `Ayrı pencere ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Ayrı pencereden" });
    const { win, label } = await popOut(page, context, panel);
    const fill = win.locator(".compose-panel.fill");
    assert.equal(await fill.getByLabel("Konu", { exact: true }).inputValue(), subject);
    assert.match(await fill.getByLabel("Posta metni").innerText(), /Ayrı pencereden/);
    await waitFor(async () => (await page.locator(".compose-panel").count()) === 0, 5000);
    assert.equal(await page.locator(".compose-panel").count(), 0, "the panel left the main window");
    assert.equal((await host.call("main", "has_busy_windows")).body, true);
    await fill.getByRole("button", { name: "Gönder", exact: true }).click();
    await win.locator(".toast", { hasText: "sn içinde gönderilecek" }).waitFor();
    assert.ok(await waitFor(async () => (await countBySubject(ekin, subject)) === 1, 20000), "the relayed message reached Ekin");
    // With its last panel gone and the send in the main window's hands, the window closed itself.
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    assert.equal((await host.call("main", "has_busy_windows")).body, false);
    await sleep(1500);
    assert.equal(await countBySubject(ekin, subject), 1);
    await context.close();
  });

  test("when the compose window goes away during the countdown, the main window takes over and can cancel", async () => {
    const { page, context } = await openMail(10);
    const subject = `Devralınan ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "İptal edilecek" });
    const { win, label } = await popOut(page, context, panel);
    await win.locator(".compose-panel.fill").getByRole("button", { name: "Gönder", exact: true }).click();
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    await win.close();
    const cancel = page.locator(".toast", { hasText: "sn içinde gönderilecek" }).getByRole("button", { name: "İptal et" });
    await cancel.click({ timeout: 8000 });
    await page.getByText("Gönderim iptal edildi, posta düzenlemeye açıldı").waitFor();
    const again = page.locator(".compose-panel").last();
    assert.equal(await again.getByLabel("Konu", { exact: true }).inputValue(), subject);
    await sleep(11000);
    assert.equal(await countBySubject(ekin, subject), 0);
    assert.equal(await countBySubject(deniz, subject, "sent"), 0);
    await again.getByTitle("Kapat").click();
    await page.getByRole("button", { name: "Kaydetmeden kapat" }).click();
    await context.close();
  });

  test("a busy compose window refuses to close and only it is asked to close its panel", async () => {
    const { page, context } = await openMail(5);
    const subject = `Meşgul ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Açık kalmalı" });
    const { win, label } = await popOut(page, context, panel);
    await waitFor(async () => (await host.call("main", "has_busy_windows")).body === true, 5000);
    await closeWindow(label);
    await win.getByText("Posta kapatılsın mı?").waitFor();
    assert.equal((await host.call("main", "message_window_open", { label })).body, true);
    assert.equal(await page.getByText("Posta kapatılsın mı?").count(), 0);
    await win.getByRole("button", { name: "Kaydetmeden kapat" }).click();
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    assert.equal((await host.call("main", "has_busy_windows")).body, false);
    await context.close();
  });

  // Last: the host ends here.
  test("quitting with a send counting down sends it first, then the host exits", async () => {
    const { page } = await openMail(20);
    const subject = `Çıkış ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Çıkmadan önce" });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    await page.locator(".toast", { hasText: "sn içinde gönderilecek" }).waitFor();
    // The pending-work flag is sent as the send is queued; give the call a moment, then the tray's "Çıkış".
    await sleep(1000);
    const r = await fetch(new URL("quit", windowBase("main")), { method: "POST" });
    assert.equal(r.status, 204);
    const exit = await host.exited;
    assert.equal(exit.code, 0);
    // The send finished before the exit, so the message is already there.
    assert.equal(await (await fetchAsEkin()).count(subject), 1, "the message reached Ekin before the exit");
  });

  /** Reads Ekin's inbox without the host (which has ended): a fresh host signs in again. */
  async function fetchAsEkin() {
    const other = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await other.waitWindow("main");
    const call = hostApi(other);
    const s = await call("POST", "/v1/accounts", { ...EKIN, deviceName: "x", supportsTotp: true });
    const id = s.body.account.id;
    return {
      async count(subject) {
        try {
          return await count(call, id, subject);
        } finally {
          await other.stop();
        }
      },
    };
  }
});

describe("panels across a reload and messages from other windows", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz;
  const drafts = (subject) => findBySubject(api, deniz, subject, "drafts");

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz });
  const write = (page, subject, body) => newMessage(page, { to: EKIN.email, subject, body }, ".compose-panel:not(.minimised)");

  test("two panels, one minimised, come back after a reload in order; the saved draft is replaced, not duplicated", async () => {
    const { page, context } = await openMail();
    const tag = Date.now();
    const first = await write(page, `Birinci ${tag}`, "ilk metin");
    await first.getByRole("button", { name: "Taslağı kaydet" }).click();
    await page.getByText("Taslak kaydedildi", { exact: true }).first().waitFor();
    assert.equal((await drafts(`Birinci ${tag}`)).length, 1);
    await write(page, `İkinci ${tag}`, "ikinci metin"); // the first one is minimised
    assert.equal(await page.locator(".compose-panel.minimised").count(), 1);
    await page.waitForTimeout(2000); // the panels note themselves every 1.5 s

    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    const panels = page.locator(".compose-panel");
    await panels.nth(1).waitFor();
    assert.equal(await panels.count(), 2);
    assert.match((await panels.nth(0).getAttribute("class")) ?? "", /\bminimised\b/);
    assert.doesNotMatch((await panels.nth(1).getAttribute("class")) ?? "", /\bminimised\b/);
    assert.equal(await panels.nth(1).getByLabel("Konu", { exact: true }).inputValue(), `İkinci ${tag}`);
    assert.match(await panels.nth(1).getByLabel("Posta metni").innerText(), /ikinci metin/);

    // The restored first panel still owns its draft: saving again replaces it.
    await panels.nth(0).locator(".compose-head").click();
    const restored = panels.nth(0);
    assert.equal(await restored.getByLabel("Konu", { exact: true }).inputValue(), `Birinci ${tag}`);
    await restored.getByLabel("Posta metni").click();
    await page.keyboard.type(" ve ekleme");
    await restored.getByRole("button", { name: /Taslağı kaydet|Taslak kaydedildi/ }).click();
    let list = [];
    for (let i = 0; i < 40; i++) {
      list = await drafts(`Birinci ${tag}`);
      if (list.length === 1 && /ekleme/.test(list[0].preview ?? "")) break;
      await page.waitForTimeout(250);
    }
    assert.equal(list.length, 1, JSON.stringify(list));
    assert.match(list[0].preview ?? "", /ekleme/);
    await context.close();
  });

  test("another window's gone and view messages act on the main window at once", async () => {
    const { page, context } = await openMail();
    const items = (await api("GET", `/v1/accounts/${deniz}/messages?folder=inbox`)).body.items;
    const victim = items[0];
    await page.locator(`.list-scroll .row[data-uid="${victim.uid}"]`).first().waitFor();
    // A message window reports it moved the message away (the window itself
    // only needs to exist: the test speaks for it through the host).
    const seen = host.lines.all.length;
    assert.equal((await host.call("main", "open_message_window", { q: `${deniz}|inbox|${victim.uid}` })).status, 200);
    const [, label, url] = await host.lines.wait(/^window (msg-\d+) (\S+)$/, 20000, { after: seen });
    host.windows.set(label, url);
    const say = (payload) => host.call(label, "shell.event.emit_to", { label: "main", event: "msgwin", payload: { ...payload, from: label } });
    assert.equal((await say({ type: "gone", accId: deniz, folder: "inbox", uids: [victim.uid] })).status, 200);
    await page.locator(`.list-scroll .row[data-uid="${victim.uid}"]`).waitFor({ state: "detached", timeout: 5000 });
    // …and asks the main window to show the Sent folder.
    const sent = (await api("GET", `/v1/accounts/${deniz}/folders`)).body.find((f) => f.role === "sent").path;
    await say({ type: "view", accId: deniz, view: { kind: "mail", folder: sent } });
    await page.locator(`.list[data-folder="${sent}"]`).waitFor({ timeout: 5000 });
    // Nonsense is ignored.
    await say({ type: "view", accId: deniz, view: { kind: "nowhere" } });
    await say({ type: "gone", accId: "someone-else", folder: "inbox", uids: [1] });
    await page.locator(`.list[data-folder="${sent}"]`).waitFor();
    await context.close();
  });
});
