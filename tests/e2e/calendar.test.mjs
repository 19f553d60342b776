// The calendar end to end in chromium through the real host and orvane-server: a weekly
// meeting with one moved and one deleted occurrence across the month, "following" splitting
// the series (a changed occurrence after the split going with the new one), a subscription served by a local HTTP server (read-only, refreshed), a file of
// 1 000 events imported and exported again, and a reminder ringing when the service's clock
// reaches it. Run inside scripts/in-session.sh (a private session bus for notifications).
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startServer, startHost, launchBrowser, openPage, tempDir, notBuilt } from "./lib/harness.mjs";
import { DENIZ, SETTINGS_KEY, hostApi, signIn, waitFor } from "./lib/mail.mjs";
import { startPeers } from "../desktop/lib.mjs";

const DAY = 86400000;
const pad = (n) => String(n).padStart(2, "0");
/** The Istanbul (the date settings' default zone, +03:00 all year) day of an instant. */
const istanbulDay = (ms) => new Date(ms + 3 * 3600000).toISOString().slice(0, 10);
const addDays = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) + n * DAY).toISOString().slice(0, 10);
/** The Monday on or before the 1st of the month holding `day`: the first cell of the month view. */
const monthGridStart = (day) => {
  const first = `${day.slice(0, 7)}-01`;
  const wd = new Date(`${first}T00:00:00Z`).getUTCDay();
  return addDays(first, -((wd + 6) % 7));
};

describe("calendar", { skip: notBuilt || false }, () => {
  let server, host, api, browser, peers, deniz, publisher;
  let published = "";
  const acc = (p) => `/v1/accounts/${deniz}${p}`;
  const now = async () => (await server.admin("GET", "/clock")).body.now;

  before(async () => {
    if (process.env.DBUS_SESSION_BUS_ADDRESS)
      peers = await startPeers({ env: { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS } }, { notifications: true });
    server = await startServer({ demo: true, env: { ORVANE_SERVER_SUBSCRIPTIONS_PRIVATE: "1" } });
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    browser = await launchBrowser();
    deniz = await signIn(api, DENIZ);
    publisher = createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/calendar" });
      res.end(published);
    });
    await new Promise((r) => publisher.listen(0, "127.0.0.1", r));
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    await peers?.stop();
    publisher?.close();
  });

  /** The calendar screen (Ctrl+3) in a fresh context, in `mode`; with `open` false the mail screen only. */
  async function calendarPage(mode = "month", open = true) {
    const { page, context } = await openPage(browser, host.windows.get("main"));
    await page.addInitScript(
      ([key, id, m]) => {
        const s = JSON.parse(localStorage.getItem(key) || "{}");
        localStorage.setItem(key, JSON.stringify({ ...s, activeAccount: id }));
        localStorage.setItem("orvane.calendar.mode", m);
      },
      [SETTINGS_KEY, deniz, mode],
    );
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    if (!open) return { page, context };
    await page.keyboard.press("Control+3");
    await page.locator("[data-screen=calendar]").waitFor();
    return { page, context };
  }
  const cell = (page, day) => page.locator(`.cal-cell[data-day="${day}"]`);
  const chipTitles = async (page, day) => cell(page, day).locator(".cal-chip-title").allInnerTexts();
  const scopeDialog = (page, name) => page.getByRole("dialog", { name });
  const toast = (page, text) => page.locator(".toast").filter({ hasText: text });

  test("a weekly meeting with one moved and one deleted occurrence shows across the month; 'following' splits it", async () => {
    const today = istanbulDay(await now());
    const first = monthGridStart(today); // a Monday
    const monday = (w) => addDays(first, 7 * w);
    const r = await api("POST", acc("/calendar/events"), {
      title: "Haftalık toplantı",
      start: `${first}T07:00:00.000Z`,
      end: `${first}T08:00:00.000Z`,
      tz: "Europe/Istanbul",
      rrule: "FREQ=WEEKLY;BYDAY=MO",
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    const seriesId = r.body.id;
    const { page, context } = await calendarPage();
    try {
      for (let w = 0; w < 6; w++) await cell(page, monday(w)).getByText("Haftalık toplantı").waitFor();

      // Move the second Monday's meeting to Wednesday, this occurrence only.
      await cell(page, monday(1)).getByText("Haftalık toplantı").click();
      const detail = page.getByRole("dialog", { name: "Haftalık toplantı" });
      assert.match(await detail.innerText(), /Her hafta · Pazartesi/);
      await detail.getByRole("button", { name: "Düzenle" }).click();
      const editor = page.getByRole("dialog", { name: "Etkinliği düzenle" });
      await editor.getByLabel("Başlangıç tarihi").fill(addDays(monday(1), 2));
      await editor.getByRole("button", { name: "Kaydet" }).click();
      await scopeDialog(page, "Tekrarlanan etkinliği düzenle").getByRole("button", { name: "Yalnız bu etkinlik" }).click();
      await toast(page, "Etkinlik güncellendi").waitFor();
      await cell(page, addDays(monday(1), 2)).getByText("Haftalık toplantı").waitFor();
      await waitFor(async () => (await chipTitles(page, monday(1))).length === 0);

      // Delete the third Monday's.
      await cell(page, monday(2)).getByText("Haftalık toplantı").click();
      await page.getByRole("dialog", { name: "Haftalık toplantı" }).getByRole("button", { name: "Sil" }).click();
      await scopeDialog(page, "Tekrarlanan etkinliği sil").getByRole("button", { name: "Yalnız bu etkinlik" }).click();
      await toast(page, "Etkinlik silindi").waitFor();
      assert.ok(await waitFor(async () => (await chipTitles(page, monday(2))).length === 0), "the deleted occurrence is gone");
      for (const w of [0, 3, 4, 5]) assert.deepEqual(await chipTitles(page, monday(w)), ["Haftalık toplantı"], `week ${w}`);
      await cell(page, addDays(monday(1), 2)).getByText("Haftalık toplantı").click();
      assert.match(await page.getByRole("dialog", { name: "Haftalık toplantı" }).innerText(), /bu tekrar değiştirildi/);
      await page.getByRole("dialog", { name: "Haftalık toplantı" }).getByRole("button", { name: "Kapat" }).click();

      // The sixth Monday's moves to Tuesday, this occurrence only: a changed occurrence after the split below.
      await cell(page, monday(5)).getByText("Haftalık toplantı").click();
      await page.getByRole("dialog", { name: "Haftalık toplantı" }).getByRole("button", { name: "Düzenle" }).click();
      await editor.getByLabel("Başlangıç tarihi").fill(addDays(monday(5), 1));
      await editor.getByRole("button", { name: "Kaydet" }).click();
      await scopeDialog(page, "Tekrarlanan etkinliği düzenle").getByRole("button", { name: "Yalnız bu etkinlik" }).click();
      await cell(page, addDays(monday(5), 1)).getByText("Haftalık toplantı").waitFor();

      // "This and following" from the fifth Monday: a new series from there, the old one ends before it;
      // the changed occurrence after it goes with the new series, where it still takes the new title.
      await cell(page, monday(4)).getByText("Haftalık toplantı").click();
      await page.getByRole("dialog", { name: "Haftalık toplantı" }).getByRole("button", { name: "Düzenle" }).click();
      await editor.getByLabel("Başlık").fill("Yeni dönem toplantısı");
      await editor.getByRole("button", { name: "Kaydet" }).click();
      await scopeDialog(page, "Tekrarlanan etkinliği düzenle").getByRole("button", { name: "Bu ve sonraki etkinlikler" }).click();
      await cell(page, monday(4)).getByText("Yeni dönem toplantısı").waitFor();
      await cell(page, addDays(monday(5), 1)).getByText("Yeni dönem toplantısı").waitFor();
      assert.deepEqual(await chipTitles(page, monday(5)), []);
      assert.deepEqual(await chipTitles(page, monday(3)), ["Haftalık toplantı"]);
      const events = async (from, to) =>
        (await api("GET", acc(`/calendar/events?from=${encodeURIComponent(`${from}T00:00:00Z`)}&to=${encodeURIComponent(`${to}T00:00:00Z`)}`))).body.items;
      const items = (await events(first, addDays(first, 42))).filter((i) => /^(Haftalık|Yeni dönem) toplantı/.test(i.title));
      assert.deepEqual(
        items.map((i) => [i.title, i.seriesId === seriesId, i.exception]),
        [
          ["Haftalık toplantı", true, false],
          ["Haftalık toplantı", true, true],
          ["Haftalık toplantı", true, false],
          ["Yeni dönem toplantısı", false, false],
          ["Yeni dönem toplantısı", false, true],
        ],
      );
      // Later weeks carry on in the new series only.
      const later = await events(addDays(first, 42), addDays(first, 56));
      assert.deepEqual([...new Set(later.filter((i) => /^(Haftalık|Yeni dönem) toplantı/.test(i.title)).map((i) => i.title))], ["Yeni dönem toplantısı"]);
    } finally {
      await context.close();
    }
  });

  test("a subscription served over HTTP appears read-only and refreshes", async () => {
    const day = addDays(istanbulDay(await now()), 1);
    const ev = (uid, title, d) =>
      `BEGIN:VEVENT\r\nUID:${uid}\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:${d.replace(/-/g, "")}\r\nSUMMARY:${title}\r\nEND:VEVENT\r\n`;
    const cal = (events) => `BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//TR\r\nX-WR-CALNAME:Yerel tatiller\r\n${events}END:VCALENDAR\r\n`;
    published = cal(ev("t1@test", "Yerel bayram", day));
    const { page, context } = await calendarPage("agenda");
    try {
      await page.getByRole("button", { name: "Abone ol" }).click();
      const dialog = page.getByRole("dialog", { name: "Takvime abone ol" });
      await dialog.getByLabel("Takvim adresi").fill(`webcal://127.0.0.1:${publisher.address().port}/tatil.ics`);
      await dialog.getByRole("button", { name: "Abone ol" }).click();
      await toast(page, '"Yerel tatiller" eklendi (1 etkinlik). 6 saatte bir güncellenir.').waitFor();
      await page.locator(".cal-panel").getByText("Yerel tatiller").waitFor();
      await page.locator(".cal-agenda").getByText("Yerel bayram").click();
      const detail = page.getByRole("dialog", { name: "Yerel bayram" });
      assert.match(await detail.innerText(), /Abonelik takvimi \(127\.0\.0\.1:\d+\): salt okunur, kaynağından güncellenir\./);
      assert.equal(await detail.getByRole("button", { name: "Düzenle" }).count(), 0, "no editing");
      assert.equal(await detail.getByRole("button", { name: "Sil" }).count(), 0, "no deleting");
      await detail.getByRole("button", { name: "Kapat" }).click();

      published = cal(ev("t1@test", "Yerel bayram", day) + ev("t2@test", "Ek tatil", addDays(day, 1)));
      await page.getByRole("button", { name: "Yerel tatiller menüsü" }).click();
      await page.getByRole("menuitem", { name: "Şimdi yenile" }).click();
      await toast(page, '"Yerel tatiller" yenilendi (2 etkinlik)').waitFor();
      await page.locator(".cal-agenda").getByText("Ek tatil").waitFor();
    } finally {
      await context.close();
    }
  });

  test("a file of 1 000 events imports and exports again without losing one", async () => {
    const dir = tempDir("orvane-cal-");
    const base = Date.parse(`${istanbulDay(await now())}T06:00:00Z`);
    let ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//TR\r\n";
    for (let i = 0; i < 1000; i++) {
      const s = new Date(base + (i % 300) * DAY + (i % 5) * 3600000);
      const stamp = (d) => `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}T${pad(d.getUTCHours())}0000Z`;
      ics += `BEGIN:VEVENT\r\nUID:bulk-${i}@test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:${stamp(s)}\r\nDTEND:${stamp(new Date(s.getTime() + 3600000))}\r\nSUMMARY:Toplu ${i}\r\nEND:VEVENT\r\n`;
    }
    ics += "END:VCALENDAR\r\n";
    const file = join(dir, "toplu.ics");
    writeFileSync(file, ics);
    const { page, context } = await calendarPage();
    try {
      await page.locator("[data-testid=cal-import-default]").setInputFiles(file);
      await toast(page, "1000 etkinlik eklendi").waitFor({ timeout: 60000 });
      await page.getByRole("button", { name: "Dışa aktar" }).click();
      const out = join(dir, "geri.ics");
      assert.equal(await host.answerSave({ path: out }), "takvim.ics");
      await toast(page, /etkinlik dışa aktarıldı/).waitFor({ timeout: 30000 });
      const text = readFileSync(out, "utf8");
      const uids = new Set([...text.matchAll(/^UID:(bulk-\d+@test)\r?$/gm)].map((m) => m[1]));
      assert.equal(uids.size, 1000, "every imported event is in the file");
      // Read back into another calendar, every event arrives again.
      const r = await api("POST", acc("/calendar/calendars"), { name: "Geri okunan" });
      const back = await api("POST", acc("/calendar/import"), { calendarId: r.body.calendar.id, ics: text });
      assert.equal(back.body.failed, 0);
      assert.ok(back.body.updated >= 1000, JSON.stringify(back.body));
    } finally {
      await context.close();
    }
  });

  test("a reminder rings when the service's clock reaches it, without waiting", async () => {
    const start = (await now()) + 2 * 3600000 + 15 * 60000;
    const title = `Hatırlatmalı ${Date.now()}`;
    const r = await api("POST", acc("/calendar/events"), {
      title,
      location: "Oda 4",
      start: new Date(start).toISOString(),
      end: new Date(start + 3600000).toISOString(),
      reminders: [15],
    });
    assert.equal(r.status, 201);
    const card = (page) => page.locator(".cal-reminder").filter({ hasText: title });
    // Reminders ring on any screen; the mail screen keeps the page's requests small.
    let { page, context } = await calendarPage("month", false);
    // The first round (3 s after start) schedules it two hours ahead; nothing rings now.
    await page.waitForTimeout(4000);
    assert.equal(await card(page).count(), 0);
    await context.close();

    const mark = peers?.events.items.length ?? 0;
    await server.admin("POST", "/clock/advance", { ms: 2 * 3600000 + 30000 });
    ({ page, context } = await calendarPage("month", false));
    try {
      await card(page).waitFor({ timeout: 15000 });
      assert.match(await card(page).innerText(), /Başladı|dakika sonra/);
      assert.match(await card(page).innerText(), /Oda 4/);
      if (peers) {
        const note = await peers.events.wait((e) => e.event === "notify" && JSON.stringify(e).includes(title), { after: mark, timeoutMs: 8000, what: "the reminder's notification" });
        assert.match(JSON.stringify(note), /Oda 4/);
      }
      await card(page).getByRole("button", { name: "Kapat" }).click();
      await card(page).waitFor({ state: "detached" });
      const t = await now();
      const alarms = async () => (await api("GET", acc(`/calendar/alarms?from=${t - 600000}&to=${t + 6 * 3600000}`))).body.alarms;
      assert.ok(await waitFor(async () => !(await alarms()).some((a) => a.title === title)), "dismissed reminders are acknowledged");
    } finally {
      await context.close();
    }
  });
});
