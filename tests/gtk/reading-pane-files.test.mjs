// Attachments previewed from the reading pane in the real GTK program, driven
// by WebKitWebDriver under Xvfb against a real orvane-server: the demo
// invoice's PDF opens in the web view's own PDF viewer from a blob the page
// made, and a page sent as a picture is only ever a picture that fails to
// draw, its script never reaching the program's page. Run inside a D-Bus
// session with a keyring (scripts/in-session.sh).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { DENIZ, signIn } from "../e2e/lib/mail.mjs";
import { closePreview, driverSkip, pdfPreviewShown, startProgramRig, waitFor as waitUntil } from "./lib.mjs";

const waitFor = (fn, timeoutMs, what) => waitUntil(fn, timeoutMs, what, 150);
const b64 = (s) => Buffer.from(s, "utf8").toString("base64");

describe("GTK window: attachment previews in the reading pane", { skip: driverSkip || false }, () => {
  let rig, deniz, sync, run, click, api, screen, reloadWith;

  /** The host's answer to a command as the page gets it: {status, body}. */
  const command = (name, args) =>
    run(
      `fetch(new URL("ipc/" + arguments[0], location.href), {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(arguments[1])})
        .then(async (r) => done({status: r.status, body: await r.json().catch(() => null)}), (e) => done({status: 0, body: String(e)}));`,
      name,
      args,
    );
  const openFolder = async (path) => {
    // The folder menu fills in after the mail screen stands.
    await waitFor(() => sync(`return !!document.querySelector('.nav-link[data-folder="${path}"]')`), 15000, `the ${path} entry`);
    await click(`.nav-link[data-folder="${path}"]`);
    await waitFor(() => sync(`return !!document.querySelector('.list[data-folder="${path}" i] .list-scroll .row')`), 15000, `the ${path} list`);
  };
  const openRow = async (text) => {
    await waitFor(
      () => sync(`const r = [...document.querySelectorAll(".list-scroll .row")].find((x) => x.textContent.includes(arguments[0])); if (r) r.click(); return !!r;`, text),
      15000,
      `the row of ${text}`,
    );
    await waitFor(() => sync(`return !!document.querySelector("section.attachments")`), 15000, "the attachment box");
  };
  const preview = (name) =>
    sync(
      `const li = [...document.querySelectorAll("li.attachment")].find((x) => x.getAttribute("aria-label") === arguments[0]);
       const b = li && [...li.querySelectorAll("button")].find((x) => x.textContent === "Önizle");
       if (b) b.click();
       return !!b;`,
      name,
    );
  before(async () => {
    rig = await startProgramRig("reading-files", 5600);
    ({ sync, run, click, api, screen, reloadWith } = rig);
    deniz = await signIn(api, DENIZ);
    await reloadWith({ activeAccount: deniz, language: "tr" });
    await screen("mail");
  });
  after(() => rig?.stop());

  test("the demo invoice's PDF opens in the web view's PDF viewer; a page sent as a picture stays inert", async (t) => {
    const folders = (await api("GET", `/v1/accounts/${deniz}/folders`)).body;
    const invoices = folders.find((f) => f.path === "Faturalar" || f.name === "Faturalar");
    const list = (await api("GET", `/v1/accounts/${deniz}/messages?folder=${encodeURIComponent(invoices.path)}`)).body.items;
    const detail = (await api("GET", `/v1/accounts/${deniz}/message?folder=${encodeURIComponent(invoices.path)}&uid=${list[0].uid}`)).body;
    const probe = await command("preview_attachment", { account: deniz, folder: invoices.path, uid: list[0].uid, index: detail.attachments[0].index });
    assert.equal(probe.status, 200, JSON.stringify(probe.body));

    await openFolder(invoices.path);
    await openRow(list[0].subject);
    assert.equal(await preview(detail.attachments[0].filename), true, "the PDF has Önizle");
    const shown = await pdfPreviewShown(sync);
    assert.match(shown.at, /^blob:orvane:\/\/localhost\//);
    assert.match(shown.viewer, /pdf/i);
    await closePreview(sync);

    const subject = `Sahte resim ${Date.now()}`;
    const b = `b${Date.now()}`;
    const page = "<html><body><script>top.__ek = 1; top.document.title = 'ele geçti'</script></body></html>";
    const raw =
      `From: Ayşe <ayse@ornek.test>\r\nTo: ${DENIZ.email}\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\n` +
      `Message-ID: <${b}@ornek.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="${b}"\r\n\r\n` +
      `--${b}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nResim ekte.\r\n` +
      `--${b}\r\nContent-Type: image/png; name="sahte.png"\r\nContent-Disposition: attachment; filename="sahte.png"\r\n` +
      `Content-Transfer-Encoding: base64\r\n\r\n${b64(page)}\r\n--${b}--\r\n`;
    assert.equal((await rig.server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, raw)).status, 200);
    const inbox = folders.find((f) => f.role === "inbox").path;
    const title = await sync("return document.title");
    await openFolder(inbox);
    await openRow(subject);
    assert.equal(await preview("sahte.png"), true);
    await waitFor(() => sync(`const e = document.querySelector(".file-preview-error"); return !!e && e.textContent === "Ek açılamadı";`), 10000, "the broken picture");
    assert.equal(await sync("return window.__ek === undefined && document.title"), title, "the attachment's script did not run");
    await closePreview(sync);
  });
});
