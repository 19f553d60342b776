// Launch requests end to end through the real host (web shell) and
// orvane-server: a start with a `mailto:` link and a relative mail-file path
// opens a new message and the EML viewer; later starts hand their words and
// working directory to the running program, which comes forward; the queue
// keeps 20 distinct requests; and mail files, hostile ones included, are
// shown in the viewer as untrusted: nothing in them runs or loads.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { notBuilt, startHost, tempDir } from "./lib/harness.mjs";
import { DENIZ, FIXTURES, fixture, mailPage, startMailRig, startTracker, waitFor } from "./lib/mail.mjs";

const CRLF = (s) => s.replace(/\r?\n/g, "\r\n");

const GELEN = CRLF(`From: Ekin Aksoy <ekin@orvane.test>
To: Deniz <deniz@orvane.test>, Takım: a@orvane.test, b@orvane.test;
Cc: kaan@orvane.test
Subject: Dosyadan gelen
Date: Tue, 1 Dec 2026 10:00:00 +0300
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain; charset=utf-8

Merhaba,
Ayrıntılar: https://ornek.test/ayrinti
--b
Content-Type: application/pdf; name="teklif.pdf"
Content-Disposition: attachment; filename="teklif.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQK
--b--
`);

/** Keeps a window's host-event stream open and counts the events of one name. */
async function eventCounter(host, label, name) {
  assert.equal((await host.call(label, "shell.event.listen", { event: name })).status, 200);
  const abort = new AbortController();
  const res = await fetch(new URL("events", new URL(".", host.windows.get(label))), { signal: abort.signal });
  let text = "";
  const reading = (async () => {
    const decoder = new TextDecoder();
    for await (const chunk of res.body) text += decoder.decode(chunk, { stream: true });
  })().catch(() => {});
  return {
    count: () => text.split("\n").filter((l) => l === `event: ${name}`).length,
    close: () => (abort.abort(), reading),
  };
}

/** How many times the shell brought the main window forward so far. */
const forwardCount = (host) => host.lines.all.filter((l) => l === "focused main").length;

describe("launch requests", { skip: notBuilt || false }, () => {
  let rig, host, work, other, tracker;

  before(async () => {
    work = tempDir("orvane-launch-a-");
    other = tempDir("orvane-launch-b-");
    writeFileSync(join(work, "Gelen.EML"), GELEN);
    // Only in the second start's directory: a second start's relative path is looked up there.
    writeFileSync(join(other, "İkinci.eml"), CRLF("From: a@orvane.test\nSubject: İkinci dosya\n\nİkinci\n"));
    tracker = await startTracker();
    rig = await startMailRig({
      accounts: [DENIZ],
      hostOptions: { cwd: work, args: ["--hidden", "  MAILTO:ekin@orvane.test?subject=Merhaba%20Ekin&body=Selam ", "./Gelen.EML"] },
    });
    host = rig.host;
  });
  after(async () => {
    await rig?.stop();
    await tracker?.stop();
    for (const d of [work, other]) if (d) rmSync(d, { recursive: true, force: true });
  });

  test("a start with a mailto link and a relative mail-file path opens a new message and the viewer", async () => {
    assert.ok(!host.lines.all.includes("shown main"), "a hidden start stays in the tray");
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: rig.ids[0] });
    const panel = page.locator(".compose-panel");
    await panel.waitFor({ timeout: 20000 });
    await panel.locator(".chip", { hasText: "ekin@orvane.test" }).waitFor();
    assert.equal(await panel.getByLabel("Konu", { exact: true }).inputValue(), "Merhaba Ekin");

    const viewer = page.getByRole("dialog", { name: "E-posta dosyası" });
    await viewer.getByRole("heading", { name: "Dosyadan gelen" }).waitFor({ timeout: 20000 });
    await viewer.getByText("Bu posta bilgisayarınızdaki bir dosyadan açıldı (Gelen.EML). Gönderen bilgisi doğrulanamaz.").waitFor();
    const fields = await viewer.locator(".eml-fields").innerText();
    assert.match(fields, /Kimden\s+Ekin Aksoy <ekin@orvane\.test>/);
    assert.match(fields, /Kime\s+Deniz <deniz@orvane\.test>, a@orvane\.test, b@orvane\.test/);
    assert.match(fields, /Bilgi\s+kaan@orvane\.test/);
    assert.equal(await viewer.getByRole("button", { name: "Resimleri göster" }).count(), 0);

    // A web address of the text body is a link; it opens only once confirmed.
    const seen = host.lines.all.length;
    await viewer.frameLocator("iframe.body-frame").getByRole("link", { name: "https://ornek.test/ayrinti" }).click();
    const ask = page.getByRole("alertdialog");
    await ask.getByText("Bu bağlantı dosyadan açılan bir postada: ornek.test").waitFor();
    await ask.getByRole("button", { name: "Aç", exact: true }).click();
    await host.lines.wait(/^external https:\/\/ornek\.test\/ayrinti$/, 10000, { after: seen });

    // The attachment is saved through the host with the bytes of the file.
    const dest = join(work, "kaydedilen.pdf");
    await viewer.getByRole("listitem", { name: "teklif.pdf" }).getByRole("button", { name: "Kaydet" }).click();
    assert.equal(await host.answerSave({ path: dest }), "teklif.pdf");
    await page.locator(".toast", { hasText: "Kaydedildi: kaydedilen.pdf" }).waitFor();
    assert.equal(readFileSync(dest, "latin1"), "%PDF-1.4\n");

    // Reply: a new message to the sender, the text quoted under the name.
    await viewer.getByRole("button", { name: "Yanıtla" }).click();
    await viewer.waitFor({ state: "detached" });
    const reply = page.locator(".compose-panel").last();
    await waitFor(async () => (await reply.getByLabel("Konu", { exact: true }).inputValue()) === "Re: Dosyadan gelen");
    await reply.locator(".chip", { hasText: "ekin@orvane.test" }).waitFor();
    assert.match(await reply.getByLabel("Posta metni").innerText(), /Ekin Aksoy:\s*> Merhaba,\s*> Ayrıntılar: https:\/\/ornek\.test\/ayrinti/);
    await context.close();
  });

  test("a later start hands its words and directory over and brings the main window forward", async () => {
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: rig.ids[0] });
    const before = forwardCount(host);
    const r = await host.secondStart(["./İkinci.eml", "./İkinci.eml"], { cwd: other });
    assert.equal(r.code, 0, r.output);
    await waitFor(() => forwardCount(host) > before);
    const viewer = page.getByRole("dialog", { name: "E-posta dosyası" });
    await viewer.getByRole("heading", { name: "İkinci dosya" }).waitFor({ timeout: 20000 });
    // Another file replaces the one shown; forwarding it attaches the file itself.
    await host.secondStart([join(work, "Gelen.EML")]);
    await viewer.getByRole("heading", { name: "Dosyadan gelen" }).waitFor({ timeout: 20000 });
    await viewer.getByRole("button", { name: "Ek olarak ilet" }).click();
    const fwd = page.locator(".compose-panel").last();
    await waitFor(async () => (await fwd.getByLabel("Konu", { exact: true }).inputValue()) === "Fwd: Dosyadan gelen");
    await fwd.getByText("Gelen.EML").first().waitFor();
    // A link that is too long is said so.
    await host.secondStart(["mailto:a@b.test?body=" + "x".repeat(32768)]);
    await page.locator(".toast", { hasText: "E-posta bağlantısı çok uzun" }).waitFor({ timeout: 10000 });
    await context.close();
  });

  test("the hostile mail files run nothing and load nothing in the viewer; remote images wait to be allowed", async () => {
    const dir = join(work, "hostile");
    mkdirSync(dir, { recursive: true });
    const files = readdirSync(FIXTURES).filter((f) => f.endsWith(".eml"));
    for (const f of files) writeFileSync(join(dir, f), fixture(f, tracker));
    tracker.hits.length = 0;
    const { page, context, errors } = await mailPage(rig.browser, host, { activeAccount: rig.ids[0] });
    const dialogs = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const start = page.url();
    const viewer = page.getByRole("dialog", { name: "E-posta dosyası" });
    for (const f of files) {
      const subject = fixture(f, tracker).match(/^Subject: (.*)$/m)[1].trim();
      await host.secondStart([join(dir, f)]);
      await viewer.getByRole("heading", { name: subject }).waitFor({ timeout: 20000 });
      const frame = viewer.frameLocator("iframe.body-frame");
      await frame.locator("body").waitFor();
      const box = await viewer.locator("iframe.body-frame").boundingBox();
      if (box) await page.mouse.move(box.x + 20, box.y + 20);
      for (const a of await frame.locator("a, button").all()) await a.click({ timeout: 2000 }).catch(() => {});
      for (const b of await page.locator("[role=alertdialog] button", { hasText: "Vazgeç" }).all()) await b.click().catch(() => {});
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.__pwned ?? null), null, `${f} ran a script`);
      assert.equal(await viewer.locator("iframe.body-frame").evaluate((fr) => fr.contentWindow.__pwned ?? null), null, `${f} ran a script in its frame`);
      assert.deepEqual(tracker.hits, [], `${f} fetched from the tracker`);
      if (f === "remote.eml") {
        await viewer.getByRole("button", { name: "Resimleri göster" }).click();
        await waitFor(() => tracker.hits.some((h) => h.startsWith("/pixel.png")));
        tracker.hits.length = 0;
      }
    }
    assert.deepEqual(dialogs, []);
    assert.equal(page.url(), start);
    assert.deepEqual(errors.filter((e) => /pwned/.test(e)), []);
    await context.close();
  });

  test("a mail file dropped on the mail screen opens in the viewer", async () => {
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: rig.ids[0] });
    await page.evaluate((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], "Bırakılan.eml", { type: "message/rfc822" }));
      const target = document.querySelector("[data-screen=mail]");
      for (const type of ["dragover", "drop"]) target.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, CRLF("From: b@orvane.test\nSubject: Bırakılan posta\n\nGövde\n"));
    const viewer = page.getByRole("dialog", { name: "E-posta dosyası" });
    await viewer.getByRole("heading", { name: "Bırakılan posta" }).waitFor({ timeout: 20000 });
    await viewer.getByText("(Bırakılan.eml)", { exact: false }).waitFor();
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });
    await context.close();
  });

  test("a file that is no mail message says so and can be closed", async () => {
    const junk = join(work, "bos.eml");
    writeFileSync(junk, "");
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: rig.ids[0] });
    await host.secondStart([junk]);
    const viewer = page.getByRole("dialog", { name: "E-posta dosyası" });
    await viewer.getByRole("alert").getByText("Bu dosya okunamadı; geçerli bir e-posta dosyası değil.").waitFor({ timeout: 20000 });
    await viewer.getByRole("button", { name: "Kapat" }).click();
    await viewer.waitFor({ state: "detached" });
    await context.close();
  });
});

describe("the launch queue", { skip: notBuilt || false }, () => {
  let host, work, events;

  // No page is open in this program, so nothing takes the requests but the test.
  before(async () => {
    work = tempDir("orvane-launch-q-");
    writeFileSync(join(work, "Bir.EML"), CRLF("Subject: bir\n\nbir\n"));
    host = await startHost({ cwd: tempDir("orvane-launch-start-") });
    await host.waitWindow("main");
    events = await eventCounter(host, "main", "launch-request");
  });
  after(async () => {
    await events?.close();
    await host?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const take = async () => (await host.call("main", "take_launch_requests")).body;

  test("the same file twice is one request, read from the later start's directory", async () => {
    const r = await host.secondStart(["./Bir.EML", "  ./Bir.EML\t"], { cwd: work });
    assert.equal(r.code, 0, r.output);
    await waitFor(() => events.count() === 1);
    assert.deepEqual(await take(), [{ kind: "eml", name: "Bir.EML", base64: readFileSync(join(work, "Bir.EML")).toString("base64") }]);
  });

  test("a later start with only options queues nothing and sends no event, but brings the window forward", async () => {
    const before = forwardCount(host);
    const sent = events.count();
    const r = await host.secondStart(["--hidden", "--yok", "notes.txt"], { cwd: work });
    assert.equal(r.code, 0, r.output);
    await waitFor(() => forwardCount(host) > before);
    assert.deepEqual(await take(), []);
    assert.equal(events.count(), sent);
  });

  test("twenty requests are kept, further ones dropped, and every offer is announced", async () => {
    const links = Array.from({ length: 21 }, (_, i) => `mailto:kisi${i}@orvane.test`);
    const sent = events.count();
    assert.equal((await host.secondStart(links.slice(0, 20))).code, 0);
    assert.equal((await host.secondStart(links.slice(20))).code, 0);
    await waitFor(() => events.count() === sent + 2);
    assert.deepEqual(await take(), links.slice(0, 20).map((url) => ({ kind: "mailto", url })));
    assert.deepEqual(await take(), []);
  });
});
