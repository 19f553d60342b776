// Organising mail and timed jobs end to end, in chromium through the real host
// and orvane-server, with the server's clock moved forward instead of waiting:
// the scheduled screen (a send goes out at its time and not before, changing
// its time, approving a held send, cancelling a snooze, restarts of the
// server in between), snoozing from the list, muting a conversation, labels
// and their view, the VIP settings.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { notBuilt, startServer } from "./lib/harness.mjs";
import { DENIZ, EKIN, countBySubject, eml, mailPage, startMailRig, waitFor } from "./lib/mail.mjs";

describe("organising mail", { skip: notBuilt || false }, () => {
  let rig, deniz, ekin;
  before(async () => {
    rig = await startMailRig();
    [deniz, ekin] = rig.ids;
  });
  const leftDirs = [];
  after(async () => {
    await rig?.stop();
    for (const d of leftDirs) rmSync(d, { recursive: true, force: true });
  });

  const acc = (path) => `/v1/accounts/${deniz}${path}`;
  const scheduled = async () => (await rig.api("GET", acc("/scheduled"))).body;
  const deliver = (raw) => rig.server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, raw);
  const serverNow = async () => (await rig.server.admin("GET", "/clock")).body.now;
  const advance = (ms) => rig.server.admin("POST", "/clock/advance", { ms });
  const rows = (page) => page.locator(".list-scroll .row");
  const row = (page, subject) => page.locator(".list-scroll .row", { hasText: subject }).first();
  const nav = (page, key) => page.locator(`[data-slot=folder-menu] .nav-link[data-folder="${key}"]`);
  /** The wall-clock digits of an instant in Istanbul (the date settings' default zone), as a date-time field reads them. */
  const istanbul = (ms) => new Date(ms + 3 * 3600000).toISOString().slice(0, 16);
  /** Stops the server and starts it again on the same data and port; the host keeps its session. */
  const restartServer = async () => {
    const old = rig.server;
    const port = new URL(old.url).port;
    old.proc.kill("SIGTERM");
    await old.exited;
    if (!leftDirs.includes(old.dataDir)) leftDirs.push(old.dataDir);
    rig.server = await startServer({ demo: false, dataDir: old.dataDir, args: ["--listen", `127.0.0.1:${port}`] });
  };
  const open = async (settings = {}) => {
    const opened = await mailPage(rig.browser, rig.host, { activeAccount: deniz, undoSeconds: 0, ...settings });
    await rows(opened.page).first().waitFor();
    return opened;
  };

  test("the scheduled screen lists a send, changes its time (not to 30 s ahead), and the send goes out at that time only", async () => {
    const subject = `Planlı ${Date.now()}`;
    const now = await serverNow();
    const made = await rig.api("POST", acc("/scheduled"), { to: [EKIN.email], subject, text: "Zamanı gelince", sendAt: now + 3600000 });
    assert.equal(made.status, 201, JSON.stringify(made));
    const { page, context } = await open();
    await nav(page, "scheduled").locator(".count", { hasText: "1" }).waitFor();
    await nav(page, "scheduled").click();
    const screen = page.locator("[data-screen=scheduled]");
    const item = screen.locator(".scheduled-row", { hasText: subject });
    await item.waitFor();
    assert.match(await item.innerText(), /Zamanlı gönderim · Kime: ekin@orvane\.test/);
    assert.match(await item.innerText(), /Bugün|Yarın/);

    await item.getByRole("button", { name: "Zamanı değiştir" }).click();
    const dialog = page.getByRole("dialog", { name: "Yeni gönderim zamanı" });
    const field = dialog.getByLabel("Gönderim zamanı");
    assert.equal(await field.inputValue(), istanbul(made.body.dueAt), "prefilled with the due time");
    await field.fill(istanbul(now + 30000));
    assert.equal(await dialog.getByRole("button", { name: "Kaydet" }).isDisabled(), true, "30 s ahead is refused");
    const at = Math.floor((now + 2 * 3600000) / 60000) * 60000;
    await field.fill(istanbul(at));
    await dialog.getByRole("button", { name: "Kaydet" }).click();
    await page.getByText("Zaman güncellendi").waitFor();
    assert.equal((await scheduled()).find((i) => i.subject === subject).dueAt, at);

    // The old time passes: nothing goes out. The new one comes: it goes out once.
    await advance(at - now - 120000);
    await page.waitForTimeout(1500);
    assert.equal(await countBySubject(rig.api, ekin, subject), 0, "not before its time");
    await advance(180000);
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, ekin, subject)) === 1), "sent at its time");
    await page.waitForTimeout(1500);
    assert.equal(await countBySubject(rig.api, ekin, subject), 1, "exactly once");
    assert.equal(await countBySubject(rig.api, deniz, subject, "sent"), 1);
    await page.reload();
    await nav(page, "scheduled").click();
    await page.getByText("Zamanlanmış bir şey yok").waitFor();
    await context.close();
  });

  test("a send planned before a password change waits for approval, and is sent once approved", async () => {
    const subject = `Bekleyen ${Date.now()}`;
    const now = await serverNow();
    assert.equal((await rig.api("POST", acc("/scheduled"), { to: [EKIN.email], subject, text: "x", sendAt: now + 120000 })).status, 201);
    assert.equal((await rig.server.admin("POST", "/accounts/needs-reauth", { email: DENIZ.email })).status, 204);
    assert.equal((await rig.api("POST", acc("/reauth"), { password: DENIZ.password })).status, 204);
    await advance(180000);
    const { page, context } = await open();
    await nav(page, "scheduled").click();
    const screen = page.locator("[data-screen=scheduled]");
    await screen.getByText("1 planlı posta onayınızı bekliyor").waitFor();
    const item = screen.locator(".scheduled-row", { hasText: subject });
    await item.getByText("Onay bekliyor").waitFor();
    assert.equal(await item.getByRole("button", { name: "Zamanı değiştir" }).count(), 0);
    assert.equal(await countBySubject(rig.api, ekin, subject), 0, "held mail is not sent");
    await item.getByRole("button", { name: "Gönder" }).click();
    await page.getByRole("alertdialog").or(page.getByRole("dialog")).getByRole("button", { name: "Gönder" }).click();
    await page.getByText("Onaylandı, zamanı gelince gönderilecek").waitFor();
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, ekin, subject)) === 1), "sent once approved");
    await context.close();
  });

  test("a snoozed message leaves the inbox for the snooze folder, comes back at its time, and a cancel brings another back at once", async () => {
    const tag = Date.now();
    const first = `Ertelenecek ${tag}`;
    const second = `Geri alınacak ${tag}`;
    await deliver(eml({ subject: first }));
    await deliver(eml({ subject: second }));
    const { page, context } = await open();
    for (const subject of [first, second]) {
      const r = row(page, subject);
      await r.hover();
      await r.locator(".row-hover button[aria-label=Ertele]").click();
      const menu = page.getByRole("menu");
      await menu.getByText("Şu zamana kadar ertele").waitFor();
      await menu.getByRole("menuitem", { name: /Yarın sabah/ }).click();
      await page.getByText(/^Ertelendi: /).first().waitFor();
      await r.waitFor({ state: "detached" });
    }
    assert.equal(await countBySubject(rig.api, deniz, first), 0);
    assert.equal(await countBySubject(rig.api, deniz, first, "Ertelenen"), 1);
    await nav(page, "Ertelenen").waitFor();

    // Cancelling the second from the scheduled screen returns it at once.
    await nav(page, "scheduled").click();
    const item = page.locator("[data-screen=scheduled] .scheduled-row", { hasText: second });
    assert.match(await item.innerText(), /Ertelenen posta/);
    await item.getByRole("button", { name: "İptal" }).click();
    const ask = page.getByRole("alertdialog").or(page.getByRole("dialog"));
    await ask.getByText("Erteleme iptal edilsin mi?").waitFor();
    await ask.getByRole("button", { name: "İptal et" }).click();
    await page.getByText("İptal edildi").waitFor();
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, deniz, second)) === 1), "back in the inbox");

    // The first comes back when the server's clock reaches its time.
    await advance(2 * 86400000);
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, deniz, first)) === 1), "returned at its time");
    await nav(page, "INBOX").click();
    await row(page, first).waitFor({ timeout: 15000 });
    await context.close();
  });

  test("muting a conversation moves it to the archive, its next reply lands there too, and unmuting from the banner stops that", async () => {
    const tag = Date.now();
    const subject = `Toplantı ${tag}`;
    await deliver(eml({ subject, id: `mute-${tag}` }));
    const { page, context } = await open();
    await row(page, subject).click();
    await page.locator("[data-pane=message]").waitFor();
    await page.locator(".pane-toolbar button[aria-label=Diğer]").click();
    await page.getByRole("menuitem", { name: /Konuşmayı sessize al/ }).click();
    await page.getByText("Konuşma sessize alındı; 1 posta Arşiv'e taşındı. Yeni yanıtlar da doğrudan Arşiv'e gidecek.").waitFor();
    assert.equal(await countBySubject(rig.api, deniz, subject), 0);
    assert.equal(await countBySubject(rig.api, deniz, subject, "archive"), 1);

    const reply = `Re: ${subject}`;
    const raw = eml({ subject: reply, id: `mute-reply-${tag}` }).replace("MIME-Version", `In-Reply-To: <mute-${tag}@ornek.test>\r\nReferences: <mute-${tag}@ornek.test>\r\nMIME-Version`);
    await deliver(raw);
    assert.equal(await countBySubject(rig.api, deniz, reply), 0, "the reply skipped the inbox");
    assert.equal(await countBySubject(rig.api, deniz, reply, "archive"), 1, "and went to the archive");

    // The archived reply shows the muted banner; "Sesini aç" ends the mute.
    const archive = (await rig.api("GET", acc("/folders"))).body.find((f) => f.role === "archive").path;
    await nav(page, archive).click();
    await row(page, reply).click();
    const banner = page.locator("[data-banner=muted]");
    await banner.getByText("Bu konuşma sessizde.").waitFor();
    await banner.getByRole("button", { name: "Sesini aç" }).click();
    await page.getByText("Konuşmanın sesi açıldı; yeni yanıtlar yine gelen kutusuna gelecek.").waitFor();
    await banner.waitFor({ state: "detached" });
    const again = `Re: ${subject} 2`;
    await deliver(eml({ subject: again, id: `mute-again-${tag}` }).replace("MIME-Version", `In-Reply-To: <mute-reply-${tag}@ornek.test>\r\nMIME-Version`));
    assert.equal(await countBySubject(rig.api, deniz, again), 1, "unmuted: replies come to the inbox again");
    await context.close();
  });

  test("a label made in the folder menu is attached with L, survives a reload, shows in its view and comes off from the pane", async () => {
    const tag = Date.now();
    const subject = `Etiketlenecek ${tag}`;
    await deliver(eml({ subject }));
    const { page, context } = await open();
    await page.locator("[data-section=labels] button[aria-label='Yeni etiket']").click();
    const editor = page.getByRole("dialog", { name: "Yeni etiket" });
    const name = editor.getByLabel("Etiket adı");
    await editor.getByRole("button", { name: "Oluştur" }).isDisabled();
    await name.fill("Proje");
    await editor.getByRole("button", { name: "Oluştur" }).click();
    await editor.waitFor({ state: "detached" });
    const labels = (await rig.api("GET", acc("/user-prefs"))).body.labels;
    assert.equal(labels.length, 1);
    assert.match(labels[0].id, /^[a-z0-9]{8}$/);
    const id = labels[0].id;

    // A second label of the same name in other letter case is refused.
    await page.locator("[data-section=labels] button[aria-label='Yeni etiket']").click();
    await page.getByRole("dialog", { name: "Yeni etiket" }).getByLabel("Etiket adı").fill("PROJE");
    await page.getByText("Bu adla bir etiket zaten var").waitFor();
    await page.getByRole("dialog", { name: "Yeni etiket" }).getByRole("button", { name: "Vazgeç" }).click();

    await row(page, subject).click();
    await page.locator("[data-pane=message]").waitFor();
    await page.locator(".list-scroll").focus();
    await page.keyboard.press("l");
    const picker = page.getByRole("dialog", { name: "Etiketle" });
    await picker.getByRole("checkbox").check();
    await picker.getByRole("button", { name: "Uygula" }).click();
    await picker.waitFor({ state: "detached" });
    await row(page, subject).locator(".label-chip", { hasText: "Proje" }).waitFor();

    await page.reload();
    await row(page, subject).locator(".label-chip", { hasText: "Proje" }).waitFor();
    await nav(page, `label:${id}`).click();
    await page.locator(".list[data-virtual=label]").waitFor();
    assert.equal(await page.locator(".list-title").textContent(), "Proje");
    await row(page, subject).waitFor();
    assert.equal(await page.getByText("Bu klasör boş").count(), 0);

    await row(page, subject).click();
    await page.locator(".pane-labels").getByRole("button", { name: "Proje etiketini kaldır" }).click();
    assert.ok(
      await waitFor(async () => {
        const items = (await rig.api("GET", acc(`/labeled?label=${id}`))).body;
        return Array.isArray(items) && !items.some((m) => m.subject === subject);
      }),
      "the label came off on the service",
    );
    await context.close();
  });

  test("the VIP settings add an address and a domain, refuse a bad entry, remove one, and turn VIP-only notifications on", async () => {
    const { page, context } = await open();
    await page.locator("[data-slot=folder-menu] .nav-link", { hasText: "Ayarlar" }).click();
    await page.getByRole("button", { name: "VIP gönderenler" }).or(page.getByRole("link", { name: "VIP gönderenler" })).first().click();
    const section = page.locator("[data-section=vip]");
    const field = section.getByLabel("VIP adresi");
    const add = section.getByRole("button", { name: "Ekle" });
    await field.fill("@alanadi");
    assert.equal(await add.isDisabled(), true, "@ and a name without a dot is refused");
    await field.fill("  @Ornek.TEST ");
    await add.click();
    await section.getByText("@ornek.test").waitFor();
    await section.getByText("Tüm alan adı").waitFor();
    await field.fill("patron@firma.test");
    await field.press("Enter");
    await section.getByText("patron@firma.test").waitFor();
    assert.equal(await field.inputValue(), "");
    assert.deepEqual((await rig.api("GET", acc("/vip"))).body.vip, ["@ornek.test", "patron@firma.test"]);
    await section.getByRole("button", { name: "Kaldır patron@firma.test" }).click();
    await section.getByText("patron@firma.test").waitFor({ state: "detached" });

    await section.getByRole("switch", { name: "Yalnız VIP" }).click();
    assert.ok(await waitFor(async () => (await rig.api("GET", "/v1/accounts")).body.find((a) => a.id === deniz)?.vipOnly === true));
    await section.getByRole("switch", { name: "Yalnız VIP", checked: true }).waitFor();
    await section.getByRole("switch", { name: "Yalnız VIP" }).click();
    assert.ok(await waitFor(async () => (await rig.api("GET", "/v1/accounts")).body.find((a) => a.id === deniz)?.vipOnly === false));

    // Mail from the domain carries the VIP tag in the list.
    const subject = `Alan adından ${Date.now()}`;
    await deliver(eml({ subject, from: "Ayşe <ayse@ornek.test>" }));
    await nav(page, "INBOX").click();
    await row(page, subject).locator(".vip-tag").waitFor({ timeout: 15000 });
    await context.close();
  });

  test("a scheduled send waits across a server restart, goes out once at its time, and a later restart sends nothing again", async () => {
    const subject = `Yeniden başlatma ${Date.now()}`;
    const now = await serverNow();
    assert.equal((await rig.api("POST", acc("/scheduled"), { to: [EKIN.email], subject, text: "x", sendAt: now + 180000 })).status, 201);
    await advance(60000);
    await restartServer();
    assert.ok(await waitFor(async () => (await scheduled())?.some?.((i) => i.subject === subject)), "still waiting after the restart");
    assert.equal(await countBySubject(rig.api, ekin, subject), 0, "not before its time");
    await advance(180000);
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, ekin, subject)) === 1), "sent at its time");
    await restartServer();
    const { page, context } = await open();
    await nav(page, "scheduled").click();
    await page.locator("[data-screen=scheduled]").getByText("Zamanlanmış bir şey yok").waitFor();
    assert.equal(await countBySubject(rig.api, ekin, subject), 1, "exactly once");
    assert.equal(await countBySubject(rig.api, deniz, subject, "sent"), 1);
    await context.close();
  });
});
