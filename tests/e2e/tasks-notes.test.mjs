// Tasks and notes end to end in chromium through the real host and orvane-server: a task made
// from a message in the list's menu opens that message again; tasks stand in their due groups
// with the overdue text; quick adding in the "Bugün" filter dates the task today; the section
// switcher counts the open tasks due by today; the notes box adds, pins, colours and deletes.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, startMailRig, mailPage, waitFor, findBySubject } from "./lib/mail.mjs";

/** A date in the page's default time zone, days from today. */
function istanbulDay(days = 0) {
  const parts = new Intl.DateTimeFormat("en-CA", { timeZone: "Europe/Istanbul", year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date());
  const [y, m, d] = parts.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

describe("tasks and notes", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz, ekin;
  const tasksPath = () => `/v1/accounts/${deniz}/tasks`;
  const listTasks = async () => (await api("GET", tasksPath())).body.tasks;

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz });
  const switcher = (page) => page.getByRole("navigation", { name: "Uygulama bölümleri" });
  const toastText = (page, text) => page.locator(".toast", { hasText: text }).waitFor();

  test("a task made from a message links back to it", async () => {
    const subject = `Teklif ${Date.now()}`;
    const sent = await api("POST", `/v1/accounts/${ekin}/send`, { to: [DENIZ.email], subject, text: "Fiyatlar ekte", html: "<p>Fiyatlar ekte</p>" });
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    assert.ok(await waitFor(async () => (await findBySubject(api, deniz, subject))[0]));
    const { page, context } = await openMail();
    try {
      await page.locator(".list-scroll .row", { hasText: subject }).first().click({ button: "right" });
      await page.getByRole("menuitem", { name: "Göreve ekle" }).click();
      await toastText(page, "Görevlere eklendi");
      const made = (await listTasks()).find((x) => x.title === subject);
      assert.ok(made, "the task has the subject as its title");
      assert.equal(made.source.subject, subject);
      assert.match(made.source.from, /ekin@orvane\.test>$/);
      await page.locator(".toast", { hasText: "Görevlere eklendi" }).getByRole("button", { name: "Görevi aç" }).click();
      const detail = page.getByRole("complementary", { name: "Görev ayrıntısı" });
      await detail.locator(".task-source", { hasText: subject }).waitFor();
      await detail.getByRole("button", { name: "Postayı aç" }).click();
      await page.locator("[data-pane=message]", { hasText: subject }).waitFor();
    } finally {
      await context.close();
    }
  });

  test("tasks stand in their due groups, quick adding in Bugün dates today, and the switcher counts what is due", async () => {
    for (const [title, dueDate] of [
      ["Dünden kalan iş", istanbulDay(-1)],
      ["Yarınki iş", istanbulDay(1)],
      ["Gelecek ayın işi", istanbulDay(30)],
    ])
      assert.equal((await api("POST", tasksPath(), { title, dueDate })).status, 200);
    const { page, context } = await openMail();
    try {
      const dueNow = async () => (await listTasks()).filter((x) => !x.done && x.dueDate && x.dueDate <= istanbulDay(0)).length;
      const tasksButton = switcher(page).getByRole("button", { name: /Görevler/ });
      await tasksButton.locator(".section-count", { hasText: String(await dueNow()) }).waitFor();
      await tasksButton.click();
      const screen = page.locator("[data-screen=tasks]");
      const group = (g) => screen.locator(`.task-group[data-group=${g}]`);
      const overdue = group("overdue").locator(".task-row", { hasText: "Dünden kalan iş" });
      await overdue.waitFor();
      assert.match(await overdue.locator(".task-meta").innerText(), /Gecikti · Dün/);
      await group("tomorrow").locator(".task-row", { hasText: "Yarınki iş" }).waitFor();
      await group("later").locator(".task-row", { hasText: "Gelecek ayın işi" }).waitFor();
      assert.equal(await group("overdue").locator("h3").innerText(), "Süresi geçmiş");

      await screen.getByRole("tab", { name: /^Bugün/ }).click();
      const field = screen.getByLabel("Görev ekle", { exact: true }).and(page.locator("input"));
      await field.fill("Bugün eklenen iş");
      await field.press("Enter");
      await group("today").locator(".task-row", { hasText: "Bugün eklenen iş" }).waitFor();
      assert.equal(await field.inputValue(), "", "the field is cleared");
      const added = (await listTasks()).find((x) => x.title === "Bugün eklenen iş");
      assert.equal(added.dueDate, istanbulDay(0));
      await tasksButton.locator(".section-count", { hasText: String(await dueNow()) }).waitFor();

      // Ticking it done says so and can be undone; the count follows.
      const before = await dueNow();
      await group("today").locator(".task-row", { hasText: "Bugün eklenen iş" }).getByRole("checkbox").click();
      await toastText(page, "Tamamlandı: Bugün eklenen iş");
      await waitFor(async () => (await dueNow()) === before - 1);
      await tasksButton.locator(".section-count", { hasText: String(before - 1) }).waitFor();
    } finally {
      await context.close();
    }
  });

  test("the notes box adds, pins, colours and deletes notes", async () => {
    const { page, context } = await openMail();
    try {
      await page.getByRole("button", { name: "Kenar çubuğunu aç (hava, döviz, haberler…)" }).click();
      const box = page.getByRole("region", { name: "Notlar" });
      await box.locator(".note").first().waitFor();
      const text = `Alınacaklar ${Date.now()}`;
      await box.getByLabel("Not ekleyin…").fill(text);
      await box.getByLabel("Not ekleyin…").press("Control+Enter");
      const note = box.locator(".note", { hasText: text });
      await note.waitFor();
      assert.equal(await box.getByLabel("Not ekleyin…").inputValue(), "");

      await note.getByRole("button", { name: "Üste sabitle" }).click();
      await waitFor(async () => (await box.locator(".note").first().innerText()).includes(text));
      await note.getByRole("button", { name: "Sabitlemeyi kaldır" }).waitFor();

      await note.locator(".note-text").click();
      await note.getByRole("radio", { name: "Yeşil" }).click();
      await waitFor(async () => (await note.getAttribute("class")).includes("note-yesil"));
      await note.getByLabel("Not", { exact: true }).fill(`${text} ve süt`);
      await note.getByRole("button", { name: "Bitti" }).click();
      const edited = box.locator(".note", { hasText: `${text} ve süt` });
      await edited.waitFor();
      const stored = (await api("GET", `/v1/accounts/${deniz}/notes`)).body.notes.find((n) => n.text.startsWith(text));
      assert.deepEqual([stored.text, stored.color, stored.pinned], [`${text} ve süt`, "yesil", true]);

      await edited.getByRole("button", { name: "Sil" }).click();
      await page.getByRole("alertdialog", { name: "Not silinsin mi?" }).getByRole("button", { name: "Sil" }).click();
      await edited.waitFor({ state: "detached" });
      assert.ok(!(await api("GET", `/v1/accounts/${deniz}/notes`)).body.notes.some((n) => n.text.startsWith(text)));
    } finally {
      await context.close();
    }
  });
});
