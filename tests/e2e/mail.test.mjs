// The mail core end to end: folders, the message list and its actions, and
// the reading pane, in chromium through the real host and orvane-server.
// Tests that need a mail endpoint the server does not answer yet (404) skip
// with the endpoint named.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { startServer, startHost, launchBrowser, openPage, notBuilt } from "./lib/harness.mjs";
import { DENIZ as DEMO, FIXTURES, fixture, hostApi, eml, startTracker, waitFor } from "./lib/mail.mjs";

describe("mail core", { skip: notBuilt || false }, () => {
  let server, host, api, browser, tracker, accountId;
  let folders = [];
  const missing = {};

  const acc = (p) => `/v1/accounts/${accountId}${p}`;
  const deliver = (raw, folder) => server.admin("POST", `/deliver?to=${encodeURIComponent(DEMO.email)}${folder ? `&folder=${encodeURIComponent(folder)}` : ""}`, raw);
  const pathOf = (role) => folders.find((f) => f.role === role)?.path;

  /** The reason to skip when the server does not answer these endpoints yet. */
  async function needs(...probes) {
    if (!accountId) return "signing in through the host did not work";
    for (const [method, path, body] of probes) {
      if (missing[path] !== undefined) {
        if (missing[path]) return missing[path];
        continue;
      }
      const r = await api(method, acc(path), body);
      missing[path] = r.status === 404 && (r.body?.code === "not_found" || !r.body?.code) ? `orvane-server does not answer ${method} /v1/accounts/{id}${path.split("?")[0]} yet (404)` : "";
      if (missing[path]) return missing[path];
    }
    return "";
  }

  before(async () => {
    server = await startServer({ demo: true });
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    browser = await launchBrowser();
    tracker = await startTracker();
    const r = await api("POST", "/v1/accounts", { ...DEMO, platform: "windows", deviceName: "Windows · Orvane Masaüstü", supportsTotp: true });
    accountId = r.status === 201 ? r.body?.account?.id : null;
    if (accountId) {
      // The first-run wizard would stand over the mail screen.
      await api("PUT", acc("/user-prefs"), { welcomeSeen: true });
      const f = await api("GET", acc("/folders"));
      if (f.status === 200 && Array.isArray(f.body)) folders = f.body;
    }
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    await tracker?.stop();
  });

  async function mailPage() {
    const url = host.windows.get("main");
    const opened = await openPage(browser, url);
    const dialogs = [];
    opened.page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await opened.page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    return { ...opened, dialogs };
  }
  const rows = (page) => page.locator(".list-scroll .row");
  const rowBySubject = (page, s) => page.locator(".list-scroll .row", { hasText: s }).first();
  const openFolder = async (page, path) => {
    await page.locator(`.nav-link[data-folder="${path}"]`).first().click();
    await page.locator(`.list[data-folder="${path}" i]`).waitFor();
  };
  const refresh = (page) => page.locator(".list-header button[aria-label=Yenile]").click();

  test("the folder menu shows special folders under their names and opens them; a folder opened again shows its rows at once", async (t) => {
    const why = await needs(["GET", "/folders"], ["GET", "/messages?folder=inbox"]);
    if (why) return t.skip(why);
    const { page, context } = await mailPage();
    const menu = page.locator("[data-slot=folder-menu]");
    for (const name of ["Gelen Kutusu", "Gönderilenler", "Çöp Kutusu", "Klasörlerim"]) await menu.getByText(name, { exact: true }).first().waitFor();
    await rows(page).first().waitFor();
    const inboxRows = await rows(page).count();
    const sent = pathOf("sent");
    await openFolder(page, sent);
    assert.equal(await page.locator(".list-title").textContent(), "Gönderilenler");
    await rows(page).first().waitFor();
    // Back in the inbox, its pages come from the cache: the rows mount with the list's scroll box.
    await openFolder(page, pathOf("inbox"));
    await rows(page).first().waitFor({ timeout: 5000 });
    assert.equal(await rows(page).count(), inboxRows);
    await context.close();
  });

  test("the VIP view shows only mail from VIP senders, and its empty state while there are none", async (t) => {
    const why = await needs(["GET", "/vip"]);
    if (why) return t.skip(why);
    const subject = `Patrondan ${Date.now()}`;
    await deliver(eml({ subject, from: "Patron <patron@vip.test>" }));
    const openVip = async () => {
      const { page, context } = await mailPage();
      await rows(page).first().waitFor();
      await page.locator('.nav-link[data-folder="vip"]').click();
      await page.locator(".list[data-virtual=vip]").waitFor();
      return { page, context };
    };

    let { page, context } = await openVip();
    await page.getByText("VIP gönderenlerden posta yok").waitFor();
    await page.getByText("Ayarlar → VIP gönderenler bölümünden kişi ekleyebilirsiniz.").waitFor();
    assert.equal(await rows(page).count(), 0, "the inbox shows through an empty VIP list");
    await context.close();

    assert.equal((await api("POST", acc("/vip"), { address: "patron@vip.test" })).status, 204);
    ({ page, context } = await openVip());
    await rowBySubject(page, subject).waitFor();
    assert.equal(await rows(page).count(), 1);
    assert.equal((await api("DELETE", acc("/vip?address=patron%40vip.test"))).status, 204);
    await context.close();
  });

  test("the splitters drag the menu and the list within their limits, and the widths are kept", async (t) => {
    const why = await needs(["GET", "/folders"]);
    if (why) return t.skip(why);
    const { page, context } = await mailPage();
    const drag = async (label, dx) => {
      const box = await page.getByRole("separator", { name: label }).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx / 2, y, { steps: 4 });
      await page.mouse.move(x + dx, y, { steps: 4 });
      await page.mouse.up();
    };
    const width = (sel) => page.locator(sel).first().evaluate((el) => Math.round(el.getBoundingClientRect().width));
    await drag("Menü genişliği", 600);
    assert.equal(await width("aside.folder-menu"), 420);
    await drag("Menü genişliği", -40);
    assert.equal(await width("aside.folder-menu"), 380);
    await drag("Liste genişliği", -900);
    assert.equal(await width("section.message-list"), 300);
    // A move after the button is up changes nothing.
    await page.mouse.move(900, 300);
    assert.equal(await width("aside.folder-menu"), 380);
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor();
    assert.equal(await width("aside.folder-menu"), 380);
    assert.equal(await width("section.message-list"), 300);
    await context.close();
  });

  test("a long folder pages in as the list scrolls", async (t) => {
    const why = await needs(["GET", "/folders"], ["GET", "/messages?folder=inbox"]);
    if (why) return t.skip(why);
    const target = pathOf("archive");
    const base = Date.now() - 86400000 * 30;
    for (let i = 0; i < 160; i++) await deliver(eml({ subject: `Sayfa ${i}`, date: new Date(base + i * 60000).toUTCString() }), target);
    const { page, context } = await mailPage();
    await openFolder(page, target);
    await rows(page).first().waitFor();
    const uids = new Set();
    // A screen at a time: a virtual list only renders the rows near the view.
    for (let i = 0; i < 80 && uids.size < 160; i++) {
      for (const u of await rows(page).evaluateAll((els) => els.map((e) => e.getAttribute("data-uid")))) uids.add(u);
      await page.locator(".list-scroll").evaluate((el) => (el.scrollTop += el.clientHeight));
      await page.waitForTimeout(150);
    }
    assert.ok(uids.size >= 160, `saw ${uids.size} rows`);
    // Only the visible rows (plus a few ahead) are in the document.
    assert.ok((await rows(page).count()) < 60);
    await context.close();
  });

  test("archive, star and delete act on one and on many messages", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"], ["POST", "/flags", { folder: "inbox", uids: [], seen: true }]);
    if (why) return t.skip(why);
    for (let i = 0; i < 4; i++) await deliver(eml({ subject: `Eylem ${i}` }));
    const { page, context } = await mailPage();
    await refresh(page);
    await rowBySubject(page, "Eylem 0").click();
    await page.locator("[data-pane=message]").waitFor();
    await page.keyboard.press("s");
    await page.locator(".row.selected .tag.star").waitFor();
    await page.keyboard.press("e");
    await page.locator(".toast", { hasText: "Arşivlendi" }).waitFor();
    await rowBySubject(page, "Eylem 0").waitFor({ state: "detached" });
    await rowBySubject(page, "Eylem 1").click({ modifiers: ["Control"] });
    await rowBySubject(page, "Eylem 2").click({ modifiers: ["Control"] });
    await page.locator(".selection-bar").getByText("2 seçili").waitFor();
    await page.locator(".selection-bar button", { hasText: "Sil" }).click();
    await page.locator(".toast", { hasText: "2 posta çöp kutusuna taşındı" }).waitFor();
    const trash = await api("GET", acc(`/messages?folder=${encodeURIComponent(pathOf("trash"))}`));
    const subjects = (trash.body?.items ?? []).map((m) => m.subject);
    assert.ok(subjects.includes("Eylem 1") && subjects.includes("Eylem 2"));
    await context.close();
  });

  test("a refused change is rolled back with the service's error", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"], ["POST", "/delete", { folder: "inbox", uids: [] }]);
    if (why) return t.skip(why);
    const d = await deliver(eml({ subject: "Geri alınacak" }));
    const { page, context } = await mailPage();
    await refresh(page);
    const row = rowBySubject(page, "Geri alınacak");
    await row.waitFor();
    // The message goes away behind the page's back; starring it is then refused.
    await api("POST", acc("/delete"), { folder: pathOf("inbox") ?? "inbox", uids: [d.body.uid], permanent: true });
    await row.hover();
    await row.locator(".row-hover button[aria-label=Yıldızla]").click();
    await page.locator(".toast-error").first().waitFor();
    assert.equal(await row.locator(".tag.star").count(), 0);
    await context.close();
  });

  test("a move to Trash refused for a full mailbox is rolled back and offers deleting for good", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"], ["POST", "/delete", { folder: "inbox", uids: [] }]);
    if (why) return t.skip(why);
    const d = await deliver(eml({ subject: "Dolu kutuda" }));
    const { page, context } = await mailPage();
    await refresh(page);
    const row = rowBySubject(page, "Dolu kutuda");
    await row.waitFor();
    assert.equal((await server.admin("POST", "/accounts/quota", { email: DEMO.email, quotaBytes: 1 })).status, 204);
    try {
      await row.hover();
      await row.locator(".row-hover button[aria-label=Sil]").click();
      const offer = page.locator(".toast-error", { hasText: "Posta kutusu dolu" });
      await offer.waitFor();
      await row.waitFor();
      const still = await api("GET", acc(`/message?folder=inbox&uid=${d.body.uid}`));
      assert.equal(still.status, 200);
      await offer.getByRole("button", { name: "Kalıcı olarak sil" }).click();
      await page.locator(".toast", { hasText: "Kalıcı olarak silindi" }).waitFor();
      await row.waitFor({ state: "detached" });
      assert.equal((await api("GET", acc(`/message?folder=inbox&uid=${d.body.uid}`))).status, 404);
      const trash = await api("GET", acc(`/messages?folder=trash`));
      assert.ok(!(trash.body?.items ?? []).some((m) => m.subject === "Dolu kutuda"));
    } finally {
      await server.admin("POST", "/accounts/quota", { email: DEMO.email, quotaBytes: 0 });
    }
    await context.close();
  });

  test("emptying the trash leaves mail that arrived after the count", async (t) => {
    const why = await needs(["POST", "/folders/empty", { folder: "trash", dryRun: true }]);
    if (why) return t.skip(why);
    const trash = pathOf("trash");
    await deliver(eml({ subject: "Eski çöp" }), trash);
    const { page, context } = await mailPage();
    await openFolder(page, trash);
    await page.locator(".list-header button[aria-label=Diğer]").click();
    await page.getByRole("menuitem", { name: "Çöp Kutusu'nu boşalt" }).click();
    const dialog = page.locator("[role=alertdialog]");
    await dialog.waitFor();
    await deliver(eml({ subject: "Yeni gelen çöp" }), trash);
    await dialog.getByRole("button", { name: "Kalıcı olarak sil" }).click();
    await page.locator(".toast", { hasText: "kalıcı olarak silindi" }).waitFor();
    const left = await api("GET", acc(`/messages?folder=${encodeURIComponent(trash)}`));
    assert.deepEqual((left.body?.items ?? []).map((m) => m.subject), ["Yeni gelen çöp"]);
    await context.close();
  });

  test("remote images stay blocked until allowed; nothing is fetched before", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"]);
    if (why) return t.skip(why);
    await deliver(fixture("remote.eml", tracker));
    const { page, context } = await mailPage();
    await refresh(page);
    await rowBySubject(page, "Uzak resimli bülten").click();
    const banner = page.locator("[data-banner=remote]");
    await banner.waitFor();
    await page.waitForTimeout(800);
    assert.deepEqual(tracker.hits, []);
    const frame = page.frameLocator("iframe.body-frame");
    await frame.getByText("Kampanya").waitFor();
    await banner.getByRole("button", { name: "Resimleri göster" }).click();
    await banner.waitFor({ state: "detached" });
    const policy = await page.locator("iframe.body-frame").evaluate((f) => f.contentDocument.querySelector("meta[http-equiv]").content);
    assert.match(policy, /img-src data: cid: blob: https:/);
    await context.close();
  });

  test("hostile mail runs no script, loads nothing and keeps the page where it is", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"]);
    if (why) return t.skip(why);
    const files = readdirSync(FIXTURES).filter((f) => f.endsWith(".eml") && f !== "remote.eml");
    for (const f of files) await deliver(fixture(f, tracker));
    tracker.hits.length = 0;
    const { page, context, errors, dialogs } = await mailPage();
    const start = page.url();
    await refresh(page);
    for (let i = 1; i <= files.length; i++) {
      await rowBySubject(page, `Zararlı ${i} `).click();
      const frame = page.frameLocator("iframe.body-frame");
      await frame.locator("body").waitFor();
      const box = await page.locator("iframe.body-frame").boundingBox();
      if (box) await page.mouse.move(box.x + 20, box.y + 20);
      for (const a of await frame.locator("a, button").all()) await a.click({ timeout: 2000 }).catch(() => {});
      for (const b of await page.locator("[role=alertdialog] button", { hasText: "Vazgeç" }).all()) await b.click().catch(() => {});
      await page.waitForTimeout(300);
      const pwned = await page.evaluate(() => window.__pwned ?? null);
      assert.equal(pwned, null, `message ${i} ran a script`);
      const innerPwned = await page.locator("iframe.body-frame").evaluate((f) => f.contentWindow.__pwned ?? null);
      assert.equal(innerPwned, null, `message ${i} ran a script in its frame`);
    }
    assert.deepEqual(tracker.hits, [], "something was fetched from the tracker");
    assert.deepEqual(dialogs, []);
    assert.equal(page.url(), start);
    assert.deepEqual(errors.filter((e) => /pwned/.test(e)), []);
    await context.close();
  });
  test("the conversation strip marks only the shown message, not one with its uid in another folder; a discarded reply leaves it at once", async (t) => {
    const why = await needs(["GET", "/messages?folder=inbox"], ["GET", "/thread?folder=inbox&uid=1"]);
    if (why) return t.skip(why);
    // Two new folders, so that both messages of the conversation get uid 1.
    const tag = Date.now();
    const names = [`Konuşma A ${tag}`, `Konuşma B ${tag}`];
    for (const name of names) assert.ok([200, 201, 204].includes((await api("POST", acc("/folders"), { name })).status));
    folders = (await api("GET", acc("/folders"))).body;
    const [a, b] = names.map((n) => folders.find((f) => f.path.endsWith(n)).path);
    const subject = `Plan ${tag}`;
    const mid = `plan-${tag}@ornek.test`;
    await deliver(eml({ subject, id: `plan-${tag}`, body: "İlk" }), a);
    await deliver(
      eml({ subject: `Re: ${subject}`, from: "Ekin <ekin@ornek.test>", body: "Yanıt" }).replace("MIME-Version", `In-Reply-To: <${mid}>\r\nReferences: <${mid}>\r\nMIME-Version`),
      b,
    );
    const { page, context } = await mailPage();
    await context.clock.install();
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    await openFolder(page, a);
    await rowBySubject(page, subject).click();
    const strip = page.locator("nav.conversation button");
    await waitFor(async () => (await strip.count()) === 2);
    assert.equal(await strip.count(), 2);
    assert.equal(await page.locator("nav.conversation button.current").count(), 1, "one entry is the shown message");
    assert.match(await page.locator("nav.conversation button.current").innerText(), /İlk/);

    // A reply saved automatically joins the strip; discarded, it leaves without a refresh.
    await page.locator('.pane-toolbar button[title^="Yanıtla ("]').click();
    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    await page.keyboard.type("Taslak yanıt");
    await page.clock.fastForward("00:31");
    assert.ok(await waitFor(async () => (await strip.count()) === 3), "the saved reply shows in the strip");
    await panel.getByRole("button", { name: "Kapat", exact: true }).click();
    await page.getByRole("button", { name: "Kaydetmeden kapat" }).click();
    assert.ok(await waitFor(async () => (await strip.count()) === 2), `the discarded reply left the strip: ${await strip.allInnerTexts()}`);
    await context.close();
  });
});
