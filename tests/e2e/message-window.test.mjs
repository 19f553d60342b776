// Message windows end to end in chromium through the real host (web shell)
// and orvane-server: a message opened in a window of its own shows in the
// reading pane; a reply written there (or a quick reply under the message)
// stays in that window, keeps it open while it is open and is sent through
// the main window's queue; deleting or archiving the
// message there takes it out of the main window's list at once and closes the
// window; a message that is gone says so.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, waitFor, startMailRig, mailPage, listMessages, eml, openMessageWindowPage } from "./lib/mail.mjs";

describe("message windows", { skip: notBuilt || false }, () => {
  let rig, server, host, api, deniz, ekin;

  before(async () => {
    rig = await startMailRig();
    ({ server, host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const windowBase = (label) => new URL(".", host.windows.get(label));
  const closeWindow = (label) => fetch(new URL("close", windowBase(label)), { method: "POST" });

  /** A message from Ekin in Deniz's inbox; answers its uid. */
  async function fromEkin(subject) {
    await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, eml({ subject, from: `Ekin Aksoy <${EKIN.email}>`, body: "Yarın buluşalım mı?" }));
    const found = await waitFor(async () => (await listMessages(api, deniz)).find((m) => m.subject === subject));
    return found.uid;
  }

  /** Opens the message in a window of its own, and that window's page in the main page's browser context. */
  function openWindow(context, uid, account = deniz) {
    return openMessageWindowPage(host, context, account, uid);
  }


  test("a reply written in a message window stays there, holds the window open and is sent by the main window", async () => {
    const subject = `Pencerede yanıt ${Date.now()}`;
    const uid = await fromEkin(subject);
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });
    const { win, label } = await openWindow(context, uid);
    const pane = win.getByRole("region", { name: "Okuma bölmesi" });
    await pane.getByRole("heading", { name: subject }).waitFor();
    await pane.frameLocator("iframe.body-frame").getByText("Yarın buluşalım mı?").waitFor();

    await win.getByRole("button", { name: "Yanıtla", exact: true }).first().click();
    const panel = win.locator(".compose-panel");
    await panel.waitFor();
    assert.match(await panel.getAttribute("class"), /maximised/);
    assert.equal(await page.locator(".compose-panel").count(), 0, "the reply is not in the main window");
    await waitFor(async () => (await host.call("main", "has_busy_windows")).body === true, 5000);

    // Closing with the reply open: the window says why and stays.
    await closeWindow(label);
    await win.locator(".toast", { hasText: "Açık yanıtınız var" }).waitFor();
    assert.equal((await host.call("main", "message_window_open", { label })).body, true);

    await panel.getByLabel("Posta metni").click();
    await win.keyboard.type("Olur, saat onda.");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const arrived = await waitFor(async () => {
      const l = (await listMessages(api, ekin)).filter((m) => m.subject.endsWith(subject) && m.subject !== subject);
      return l.length ? l : null;
    }, 20000);
    assert.equal(arrived.length, 1);
    assert.match(arrived[0].subject, /^Re: /);
    await win.locator(".toast", { hasText: "Gönderildi" }).waitFor();
    await waitFor(async () => (await host.call("main", "has_busy_windows")).body === false, 5000);

    // With no reply open, Escape on the message closes the window.
    await pane.getByRole("heading", { name: subject }).click();
    await win.keyboard.press("Escape");
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    assert.equal((await listMessages(api, ekin)).filter((m) => m.subject.endsWith(subject) && m.subject !== subject).length, 1, "sent once");
    await context.close();
  });

  test("a quick reply under the message in a message window is sent by the main window, once", async () => {
    const subject = `Pencerede hızlı ${Date.now()}`;
    const uid = await fromEkin(subject);
    const { context } = await mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });
    const { win, label } = await openWindow(context, uid);
    await win.getByRole("heading", { name: subject }).waitFor();
    await win.locator(".quick-invite").click();
    await win.getByRole("textbox", { name: "Hızlı yanıt" }).fill("Tamam.");
    await win.locator(".quick-foot").getByRole("button", { name: "Gönder", exact: true }).click();
    await win.locator(".toast", { hasText: "Gönderildi" }).waitFor({ timeout: 20000 });
    const replies = (await listMessages(api, ekin)).filter((m) => m.subject.endsWith(subject) && m.subject !== subject);
    assert.equal(replies.length, 1);
    await closeWindow(label);
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    await context.close();
  });

  test("a reference to an account that is not signed in is read under the active account", async () => {
    const subject = `Pencerede hesapsız ${Date.now()}`;
    const uid = await fromEkin(subject);
    const { context } = await mailPage(rig.browser, host, { activeAccount: deniz });
    const { win, label } = await openWindow(context, uid, "gitmis-hesap");
    await win.getByRole("heading", { name: subject }).waitFor();
    await closeWindow(label);
    await host.lines.wait(new RegExp(`^closed ${label}$`), 10000);
    await context.close();
  });

  // Deleting or archiving the shown message: it leaves the main window's list at
  // once, the window closes once the request has finished, and the message is
  // where the action put it.
  for (const c of [
    { action: "Sil (Del)", word: "sil", role: null },
    { action: "Arşivle (E)", word: "arşivle", role: "archive" },
  ]) {
    test(`"${c.action}" in a message window named after its message takes it out of the main list, then the window closes`, async () => {
      const subject = `Pencerede ${c.word} ${Date.now()}`;
      const uid = await fromEkin(subject);
      const { page, context } = await mailPage(rig.browser, host, { activeAccount: deniz });
      const row = page.locator(".list-scroll .row", { hasText: subject });
      await row.waitFor();
      const { win, label } = await openWindow(context, uid);
      await win.getByRole("heading", { name: subject }).waitFor();
      assert.ok(await waitFor(async () => (await win.title()) === `${subject} — Orvane`, 5000), await win.title());
      await win.getByRole("button", { name: c.action }).click();
      await row.waitFor({ state: "detached", timeout: 5000 });
      await host.lines.wait(new RegExp(`^closed ${label}$`), 15000);
      assert.equal((await listMessages(api, deniz)).filter((m) => m.subject === subject).length, 0);
      if (c.role) {
        const folder = (await api("GET", `/v1/accounts/${deniz}/folders`)).body.find((f) => f.role === c.role).path;
        assert.equal((await listMessages(api, deniz, encodeURIComponent(folder))).filter((m) => m.subject === subject).length, 1);
      }
      await context.close();
    });
  }

  test("a message that no longer exists is said to be gone; closing it closes the window", async () => {
    const { context } = await mailPage(rig.browser, host, { activeAccount: deniz });
    const { win, label } = await openWindow(context, 999999);
    await win.getByRole("alert").getByText("Bu posta artık yok", { exact: true }).waitFor();
    await win.getByRole("alert").getByRole("button", { name: "Kapat" }).click();
    await host.lines.wait(new RegExp(`^closed ${label}$`), 15000);
    await context.close();
  });
});
