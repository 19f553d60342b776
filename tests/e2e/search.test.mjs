// Search end to end: the top bar's box and the list's search mode, each filter
// alone and together on a mailbox with known answers, the whole mailbox across
// folders, a hit only the body search finds, the whole-mailbox folder limit,
// and a saved search opened again from the folder menu after a restart of the
// page — in chromium through the real host and orvane-server.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { startServer, startHost, launchBrowser, notBuilt } from "./lib/harness.mjs";
import { hostApi, mailPage, signIn, sleep } from "./lib/mail.mjs";

const WHO = { email: "arama@orvane.test", password: "Arama-Parola-2026" };
const DAY = 86400000;

/** A local day as yyyy-mm-dd, as the date fields take it. */
const ymd = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
/** Noon of the day `days` before today (local time), so no day boundary is near. */
const daysAgo = (days) => {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  return new Date(d.getTime() - days * DAY);
};

function raw({ from, to = `Arama <${WHO.email}>`, cc, subject, body = "Merhaba", date, attachment }) {
  const head = `From: ${from}\r\nTo: ${to}\r\n${cc ? `Cc: ${cc}\r\n` : ""}Subject: ${subject}\r\nDate: ${date.toUTCString()}\r\nMessage-ID: <${Math.random().toString(36).slice(2)}@ornek.test>\r\nMIME-Version: 1.0\r\n`;
  if (!attachment) return `${head}Content-Type: text/plain; charset=utf-8\r\n\r\n${body}\r\n`;
  return (
    `${head}Content-Type: multipart/mixed; boundary="B"\r\n\r\n--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n${body}\r\n` +
    `--B\r\nContent-Type: application/pdf; name="teklif.pdf"\r\nContent-Disposition: attachment; filename="teklif.pdf"\r\nContent-Transfer-Encoding: base64\r\n\r\n` +
    `${Buffer.from("%PDF-1.4\n%%EOF\n").toString("base64")}\r\n--B--\r\n`
  );
}

// The seeded mailbox: subjects are the known answers below.
const MAIL = [
  { subject: "Haftalık rapor", from: "Şükrü Işık <sukru@kuzey.example>", body: "Bu haftanın raporu ekte değil, metinde.", days: 1, flagged: true, seen: true },
  { subject: "Bütçe taslağı", from: "Ayşe Kaya <ayse@ornek.test>", cc: "Mehmet Can <mehmet@ornek.test>", days: 3, attachment: true },
  { subject: "Toplantı notu", from: "Ayşe Kaya <ayse@ornek.test>", body: "Zeplin kelimesi yalnız bu metinde geçer.", days: 10, seen: true },
  { subject: "Büyük bülten", from: "Bülten <bulten@haber.example>", body: "uzun metin ".repeat(14000), days: 40, seen: true },
  { subject: "Arşivdeki rapor", from: "Şükrü Işık <sukru@kuzey.example>", days: 5, seen: true, folder: "archive" },
];

describe("search", { skip: notBuilt || false }, () => {
  let server, host, api, browser, page, accountId;

  const acc = (p) => `/v1/accounts/${accountId}${p}`;
  const box = () => page.getByLabel("Postalarda ara: gönderen, konu, içerik…");
  const panel = () => page.getByRole("group", { name: "Arama süzgeçleri" });
  const subjects = () => page.locator(".list .row .row-subject").allInnerTexts();

  /** Waits until the list shows exactly these subjects (in this order), then checks it. */
  async function expectRows(want, what) {
    const end = Date.now() + 20000;
    let got = [];
    while (Date.now() < end) {
      got = await subjects();
      const busy = await page.locator(".list [aria-busy=true]").count();
      if (!busy && JSON.stringify(got) === JSON.stringify(want)) break;
      await sleep(150);
    }
    assert.deepEqual(got, want, what);
  }

  /** Back to the inbox with no search: a view change resets the filters and unread-only. */
  async function reset() {
    await box().fill("");
    await page.locator('.nav-link[data-folder="Archive"]').click();
    await page.locator('.nav-link[data-folder="INBOX"]').click();
    await page.locator('.list[data-folder="inbox"]').waitFor();
  }

  async function openPanel() {
    if (!(await panel().isVisible())) await page.locator(".filter-button").click();
    await panel().waitFor();
  }
  async function textFilter(label, value) {
    await openPanel();
    await panel().getByRole("button", { name: label, exact: true }).click();
    const field = page.getByRole("dialog", { name: label }).getByLabel(label);
    await field.fill(value);
    await field.press("Enter");
  }
  async function chipMenu(chip, item) {
    await openPanel();
    await panel().getByRole("button", { name: chip, exact: true }).click();
    await page.getByRole("menuitem", { name: item, exact: true }).click();
  }
  async function toggleChip(chip) {
    await openPanel();
    await panel().getByRole("button", { name: chip, exact: true }).click();
  }
  async function customDays(start, end) {
    await chipMenu("Tarih", "Özel aralık…");
    const dlg = page.getByRole("dialog", { name: "Özel aralık…" });
    await dlg.getByLabel("Başlangıç").fill(start);
    await dlg.getByLabel("Bitiş (dahil)").fill(end);
    await dlg.getByRole("button", { name: "Uygula" }).click();
  }

  before(async () => {
    server = await startServer({ demo: false });
    const made = await server.admin("POST", "/accounts", { ...WHO, displayName: "Arama Deneme" });
    assert.equal(made.status, 201, JSON.stringify(made));
    for (const m of MAIL) {
      const q = `to=${encodeURIComponent(WHO.email)}${m.folder ? `&folder=${m.folder}` : ""}${m.seen ? "&seen=1" : ""}${m.flagged ? "&flagged=1" : ""}`;
      const r = await server.admin("POST", `/deliver?${q}`, raw({ ...m, date: daysAgo(m.days) }));
      assert.equal(r.status, 200, JSON.stringify(r));
    }
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    accountId = await signIn(api, WHO);
    browser = await launchBrowser();
    ({ page } = await mailPage(browser, host, { searchAll: false }));
    await expectRows(["Haftalık rapor", "Bütçe taslağı", "Toplantı notu", "Büyük bülten"], "the inbox before any search");
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
  });

  test("Ctrl+K focuses the box; one character keeps the folder list, two search with Turkish letters folded", async () => {
    // The folder's four messages are listed before anything is typed.
    await page.waitForFunction(() => document.querySelectorAll(".list .row .row-subject").length === 4);
    await page.locator(".list-scroll").click();
    await page.keyboard.press("Control+k");
    // The shortcut moves the focus on the next turn of the page's loop.
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Postalarda ara: gönderen, konu, içerik…");
    await page.keyboard.type("s");
    await sleep(700);
    assert.equal((await subjects()).length, 4, "one character is no search");
    await page.keyboard.type("ukru");
    await page.keyboard.press("Enter");
    await expectRows(["Haftalık rapor"], "“sukru” finds Şükrü");
    assert.equal(await page.locator(".list-title").innerText(), "\"sukru\" araması");
    assert.equal(await page.locator(".list .row mark").first().innerText(), "Şükrü");
    await box().fill("IŞIK");
    await expectRows(["Haftalık rapor"], "“IŞIK” finds Işık");
    await reset();
  });

  const today = ymd(daysAgo(0));
  const CASES = [
    ["sender", async () => textFilter("Kimden", "ayşe"), ["Bütçe taslağı", "Toplantı notu"]],
    ["recipient (cc)", async () => textFilter("Kime", "mehmet"), ["Bütçe taslağı"]],
    ["starred", async () => toggleChip("Yıldızlı"), ["Haftalık rapor"]],
    ["with attachments", async () => toggleChip("Ekli"), ["Bütçe taslağı"]],
    ["size over 100 KB", async () => chipMenu("Boyut", "100 KB üstü"), ["Büyük bülten"]],
    ["last 7 days", async () => chipMenu("Tarih", "Son 7 gün"), ["Haftalık rapor", "Bütçe taslağı"]],
    ["a one-day range is that whole day", async () => customDays(ymd(daysAgo(3)), ymd(daysAgo(3))), ["Bütçe taslağı"]],
    ["since a day (inclusive) up to today", async () => customDays(ymd(daysAgo(10)), today), ["Haftalık rapor", "Bütçe taslağı", "Toplantı notu"]],
    [
      "unread only, sent as unseen",
      async () => {
        await page.getByLabel("Yalnız okunmamışlar").check();
        await textFilter("Kimden", "kaya");
      },
      ["Bütçe taslağı"],
    ],
    [
      "subject only, anywhere in the subject",
      async () => {
        await box().fill("taslağ");
        await chipMenu("Kişi ve konuda", "Yalnız konuda");
      },
      ["Bütçe taslağı"],
    ],
    [
      "sender, last 30 days and attachments together",
      async () => {
        await textFilter("Kimden", "ayse");
        await chipMenu("Tarih", "Son 30 gün");
        await toggleChip("Ekli");
      },
      ["Bütçe taslağı"],
    ],
    [
      "text with a sender and starred that nothing has",
      async () => {
        await box().fill("rapor");
        await textFilter("Kimden", "ayşe");
        await toggleChip("Yıldızlı");
      },
      [],
    ],
  ];
  for (const [name, apply, want] of CASES) {
    test(`filter: ${name}`, async () => {
      await apply();
      await expectRows(want, name);
      if (!want.length) assert.equal(await page.locator(".list-state strong").innerText(), "Gelen Kutusu klasöründe bulunamadı");
      await reset();
    });
  }

  test("the filter button counts what is on, and clearing the filters ends the search", async () => {
    await textFilter("Kimden", "ayşe");
    await toggleChip("Ekli");
    await expectRows(["Bütçe taslağı"], "two filters");
    assert.equal(await page.locator(".filter-button .badge").innerText(), "2");
    await panel().getByRole("button", { name: "Süzgeçleri temizle" }).click();
    await expectRows(["Haftalık rapor", "Bütçe taslağı", "Toplantı notu", "Büyük bülten"], "no filters: the folder again");
    await reset();
  });

  test("the whole mailbox searches every folder and tags each row with its folder", async () => {
    await box().fill("rapor");
    await expectRows(["Haftalık rapor"], "this folder");
    await page.getByRole("radio", { name: /Tüm posta kutusunda/ }).check();
    await expectRows(["Haftalık rapor", "Arşivdeki rapor"], "all folders, newest first");
    const tags = await page.locator(".list .row .folder-tag").allInnerTexts();
    assert.deepEqual(tags, ["Klasör: Gelen Kutusu", "Klasör: Arşiv"]);
    await page.getByRole("radio", { name: /Bu klasörde/ }).check();
    await expectRows(["Haftalık rapor"], "back to this folder");
    await reset();
  });

  test("a word only in a body is found by the body search and merged in; a hit of both searches shows once", async () => {
    await box().fill("zeplin");
    await expectRows(["Toplantı notu"], "the body search's hit");
    const main = await api("GET", acc("/search?folder=inbox&q=zeplin"));
    assert.deepEqual(main.body, [], "the main search alone does not find it");
    await box().fill("rapor");
    await expectRows(["Haftalık rapor"], "found by sender/subject and by body, listed once");
    await box().fill("zeplin");
    await chipMenu("Kişi ve konuda", "Yalnız konuda");
    await expectRows([], "subject only runs no body search");
    await reset();
  });

  test("a saved search comes back from the folder menu after a restart, with a preset date kept current", async () => {
    await box().fill("bütçe");
    await textFilter("Kimden", "ayşe");
    await chipMenu("Tarih", "Son 7 gün");
    await expectRows(["Bütçe taslağı"], "the search to save");
    await page.getByRole("button", { name: "Aramayı kaydet" }).click();
    const dlg = page.getByRole("dialog", { name: "Aramayı kaydet" });
    assert.equal(await dlg.getByLabel("Arama adı").inputValue(), "bütçe");
    await dlg.getByLabel("Arama adı").fill("Ayşe'nin bütçesi");
    await dlg.getByRole("button", { name: "Kaydet" }).click();
    await page.getByText("Arama kaydedildi: sol menüde \"Kayıtlı aramalar\"").waitFor();
    const prefs = await api("GET", acc("/user-prefs"));
    assert.equal(prefs.body.savedSearches.length, 1);
    assert.deepEqual({ ...prefs.body.savedSearches[0], id: "-" }, { id: "-", name: "Ayşe'nin bütçesi", folder: "inbox", q: "bütçe", from: "ayşe", since: "7d" });
    assert.match(prefs.body.savedSearches[0].id, /^[0-9a-z]{10}$/);

    // A restart of the page: nothing of the search is left in it.
    await page.context().close();
    ({ page } = await mailPage(browser, host, { searchAll: false }));
    await expectRows(["Haftalık rapor", "Bütçe taslağı", "Toplantı notu", "Büyük bülten"], "no search after the restart");
    const entry = page.locator('[data-section="saved"] .nav-link', { hasText: "Ayşe'nin bütçesi" });
    assert.equal(await entry.getAttribute("title"), "Aranan: bütçe");
    await entry.click();
    await expectRows(["Bütçe taslağı"], "the saved search again");
    assert.equal(await box().inputValue(), "bütçe");
    await panel().waitFor();
    assert.equal(await panel().getByRole("button", { name: "Kimden: ayşe", exact: true }).count(), 1);
    assert.equal(await panel().getByRole("button", { name: "Son 7 gün", exact: true }).count(), 1);

    // Deleting it can be undone.
    await entry.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Sil" }).click();
    await page.getByRole("button", { name: "Geri al" }).click();
    const end = Date.now() + 10000;
    let back = 0;
    while (Date.now() < end && back !== 1) {
      back = (await api("GET", acc("/user-prefs"))).body.savedSearches?.length ?? 0;
      await sleep(200);
    }
    assert.equal(back, 1, "undo stored the list again");
    await reset();
  });

  test("a twenty-first saved search is refused with the message and nothing is stored", async () => {
    const twenty = Array.from({ length: 20 }, (_, i) => ({ id: `kayit${String(i).padStart(5, "0")}`, name: `Arama ${i}`, folder: "inbox", q: `konu${i}` }));
    assert.equal((await api("PUT", acc("/user-prefs"), { savedSearches: twenty })).status, 200);
    await page.context().close();
    ({ page } = await mailPage(browser, host, { searchAll: false }));
    await box().fill("rapor");
    await expectRows(["Haftalık rapor"], "a search to save");
    await page.getByRole("button", { name: "Aramayı kaydet" }).click();
    const dlg = page.getByRole("dialog", { name: "Aramayı kaydet" });
    await dlg.getByText("En çok 20 arama kaydedilebilir").waitFor();
    assert.equal(await dlg.getByRole("button", { name: "Kaydet" }).isDisabled(), true);
    await dlg.getByRole("button", { name: "Vazgeç" }).click();
    const over = await api("PUT", acc("/user-prefs"), { savedSearches: [...twenty, { id: "fazlakayit", name: "21", folder: "inbox", q: "x" }] });
    assert.equal(over.status, 400);
    assert.equal((await api("GET", acc("/user-prefs"))).body.savedSearches.length, 20);
    assert.equal((await api("PUT", acc("/user-prefs"), { savedSearches: [] })).status, 200);
    await page.context().close();
    ({ page } = await mailPage(browser, host, { searchAll: false }));
  });

  test("a whole-mailbox search over more than 80 folders says it was limited", async () => {
    for (let i = 0; i < 80; i++) {
      const r = await api("POST", acc("/folders"), { name: `Klasör ${String(i).padStart(2, "0")}` });
      assert.equal(r.status < 300, true, JSON.stringify(r));
    }
    const r = await api("GET", acc("/search?all=1&q=rapor"));
    assert.equal(r.body.partial, true);
    assert.equal(r.body.timedOut, false);
    await box().fill("rapor");
    await page.getByRole("radio", { name: /Tüm posta kutusunda/ }).check();
    await page.getByText("Klasör çok olduğu için arama ilk 80 klasörle ya da 25 saniyeyle sınırlı kaldı. Aramayı daraltın ya da bir klasör seçip orada arayın.").waitFor();
    await page.getByRole("radio", { name: /Bu klasörde/ }).check();
    await reset();
  });
});
