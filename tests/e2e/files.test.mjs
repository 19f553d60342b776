// Files out of the page, through the real host (web shell) and orvane-server:
// saves answered in the shell's save dialog by the test, the bytes and the
// internet mark on disk, previews, revealing only what this run saved,
// invitations handed to the calendar program, and the page's own boxes.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { notBuilt, startServer, startHost, tempDir, haveBinary, launchBrowser, openPage } from "./lib/harness.mjs";
import { DENIZ, hostApi, signIn } from "./lib/mail.mjs";

const skip = notBuilt || (!haveBinary("getfattr") && "getfattr not installed (package attr)");

// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==",
  "base64",
);
const HTML = "<html><body><script>alert(1)</script></body></html>";

function message(subject) {
  const b = "sinir-" + Date.now();
  const part = (type, name, body, encoding = "base64") =>
    `--${b}\r\nContent-Type: ${type}; name="${name}"\r\nContent-Disposition: attachment; filename="${name}"\r\n` +
    `Content-Transfer-Encoding: ${encoding}\r\n\r\n${body}\r\n`;
  return (
    `From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\n` +
    `Message-ID: <f${Date.now()}@orvane.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="${b}"\r\n\r\n` +
    `--${b}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEkler içeride.\r\n` +
    part("image/png", "resim.png", PNG.toString("base64")) +
    part("text/html", "sayfa.html", Buffer.from(HTML).toString("base64")) +
    `--${b}--\r\n`
  );
}

const xattr = (path, name) =>
  execFileSync("getfattr", ["--only-values", "-n", name, path], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

describe("files", { skip }, () => {
  let server, host, account, uid, dir;
  const call = (command, args) => host.call("main", command, args);
  const error = async (command, args) => (await call(command, args)).body?.error;
  // Starts a save command, answers its dialog, and resolves with the proposed name and the command's answer.
  async function save(command, args, answer) {
    const pending = call(command, args);
    const proposed = await host.answerSave(answer);
    return { proposed, reply: await pending };
  }

  before(async () => {
    server = await startServer();
    const home = tempDir("orvane-home-");
    mkdirSync(join(home, "tmp"));
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile, home, env: { TMPDIR: join(home, "tmp") } });
    await host.waitWindow("main");
    account = await signIn(hostApi(host), DENIZ);
    const d = await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, message(`Dosyalar ${Date.now()}`));
    assert.equal(d.status, 200, JSON.stringify(d));
    uid = d.body.uid;
    dir = join(home, "kayit");
    mkdirSync(dir);
  });
  after(async () => {
    await host?.stop();
    await server?.stop();
  });

  test("an attachment saves where the dialog points, with the internet mark; only saved files are revealed", async () => {
    const target = join(dir, "resim.png");
    const { proposed, reply } = await save(
      "save_attachment",
      { account, folder: "inbox", uid, index: 0, filename: "resim:1?.png " },
      { path: target },
    );
    assert.equal(proposed, "resim_1_.png");
    assert.deepEqual(reply, { status: 200, body: target });
    assert.deepEqual(readFileSync(target), PNG);
    assert.match(xattr(target, "user.xdg.origin.url"), new RegExp(`/v1/accounts/${account}/attachment\\?folder=inbox&uid=${uid}&index=0$`));
    assert.equal(xattr(target, "user.xdg.referrer.url"), server.url);
    assert.deepEqual(readdirSync(dir), ["resim.png"], "no temporary file is left beside it");

    assert.deepEqual(await call("reveal_file", { path: target }), { status: 200, body: null });
    await host.lines.wait(new RegExp(`^reveal ${target.replace(/[.]/g, "\\.")}$`), 5000);
    // A file the page names but this run never saved is not shown, even though it exists.
    const other = join(dir, "baska.txt");
    writeFileSync(other, "x");
    assert.equal(await error("reveal_file", { path: other }), "Dosya bulunamadı");
    assert.equal(await error("reveal_file", { path: target + "/" }), "Dosya bulunamadı");
    unlinkSync(target);
    assert.equal(await error("reveal_file", { path: target }), "Dosya bulunamadı");
  });

  test("the dialog decides: a cancel downloads nothing, a failed dialog and a place without a path are errors", async () => {
    const args = { account, folder: "inbox", uid, index: 0, filename: "iptal.png" };
    const cases = [
      [{ cancel: true }, 200, null],
      [{ fail: true }, 400, "Pencere açılamadı"],
      [{ path: "göreli/yol.png" }, 400, "Geçersiz konum"],
      [{ path: join(dir, "yok", "klasor.png") }, 400, "Dosya yazılamadı"],
    ];
    for (const [answer, status, result] of cases) {
      const { reply } = await save("save_attachment", args, answer);
      assert.equal(reply.status, status, JSON.stringify(answer));
      assert.deepEqual(status === 200 ? reply.body : reply.body.error, result, JSON.stringify(answer));
    }
    assert.deepEqual(readdirSync(dir).filter((f) => f !== "baska.txt"), []);
    // Bad targets are refused before any dialog opens.
    for (const bad of [
      { account: "kisa", folder: "inbox" },
      { account: "a".repeat(65), folder: "inbox" },
      { account: account + "/..", folder: "inbox" },
      { account, folder: "k".repeat(401) },
    ]) {
      assert.equal(await error("save_attachment", { ...args, ...bad }), "Geçersiz istek", JSON.stringify(bad).slice(0, 80));
    }
    assert.equal(await error("save_mail_file", { account, folder: "inbox", uid, kind: "pdf", filename: "a" }), "Geçersiz istek");
    // A download the service refuses names its status; the file is not created.
    const missing = join(dir, "eksik.png");
    const { reply } = await save("save_attachment", { ...args, index: 9 }, { path: missing });
    assert.equal(reply.body.error, "Ek indirilemedi (404)");
    assert.equal(existsSync(missing), false);
  });

  test("a message saves as its raw source", async () => {
    const target = join(dir, "posta.eml");
    const { proposed, reply } = await save(
      "save_mail_file",
      { account, folder: "inbox", uid, kind: "eml", filename: "" },
      { path: target },
    );
    assert.equal(proposed, "ek");
    assert.equal(reply.body, target);
    const raw = readFileSync(target, "utf8");
    assert.match(raw, /^From: Ekin <ekin@orvane\.test>\r\n/);
    assert.match(raw, /name="sayfa\.html"/);
    assert.match(xattr(target, "user.xdg.origin.url"), /\/raw\?folder=inbox&uid=\d+&download=1$/);
  });

  test("all attachments save as one archive", async (t) => {
    const target = join(dir, "ekler.zip");
    const { reply } = await save("save_mail_file", { account, folder: "inbox", uid, kind: "zip", filename: "ekler.zip" }, { path: target });
    assert.equal(reply.body, target);
    assert.equal(readFileSync(target).subarray(0, 2).toString(), "PK");
  });

  test("a PNG previews; an HTML attachment does not", async () => {
    const png = await call("preview_attachment", { account, folder: "inbox", uid, index: 0 });
    assert.deepEqual(png, { status: 200, body: { content_type: "image/png", base64: PNG.toString("base64") } });
    assert.equal(await error("preview_attachment", { account, folder: "inbox", uid, index: 1 }), "Bu dosya türü önizlenemez");
    assert.equal(await error("preview_attachment", { account, folder: "inbox", uid: 999999, index: 0 }), "Ek indirilemedi (404)");
  });

  test("save_text takes the four text types, checked on the name before the dialog and on the chosen path after it", async () => {
    const target = join(dir, "notlar.TXT");
    const { proposed, reply } = await save("save_text", { filename: "Notlar.TXT", content: "satır 1\nşğü\n" }, { path: target });
    assert.equal(proposed, "Notlar.TXT");
    assert.equal(reply.body, target);
    assert.equal(readFileSync(target, "utf8"), "satır 1\nşğü\n");
    assert.equal(xattr(target, "user.xdg.origin.url"), "about:internet");

    const before = host.lines.all.length;
    assert.equal(await error("save_text", { filename: "rapor.pdf", content: "x" }), "Bu dosya türü kaydedilemez");
    assert.equal(await error("save_text", { filename: "a.txt.pdf", content: "x" }), "Bu dosya türü kaydedilemez");
    assert.equal(host.lines.all.slice(before).filter((l) => l.startsWith("dialog ")).length, 0, "no dialog opened");

    const pdf = join(dir, "kisiler.pdf");
    const after = await save("save_text", { filename: "kisiler.vcf", content: "BEGIN:VCARD" }, { path: pdf });
    assert.equal(after.reply.body.error, "Bu dosya türü kaydedilemez (.txt, .ics, .vcf, .csv)");
    assert.equal(existsSync(pdf), false);
    // The cleaned name counts: "liste.csv." loses its trailing dot and passes.
    const dotted = await save("save_text", { filename: "liste.csv.", content: "a;b" }, { cancel: true });
    assert.equal(dotted.proposed, "liste.csv");
    assert.equal(dotted.reply.body, null);

    assert.equal(await error("save_text", { filename: "buyuk.txt", content: "a".repeat(20 * 1024 * 1024 + 1) }), "Dosya çok büyük");
  });

  test("save_bytes: the proposed name is cleaned, 40 MiB is the limit, the Base64 must be whole", async () => {
    for (const [name, proposed] of [
      ["CON.txt", "_CON.txt"],
      ["a:b?.txt ", "a_b_.txt"],
      ["...", "ek"],
      ["lpt1", "_lpt1"],
    ]) {
      const r = await save("save_bytes", { filename: name, base64: "" }, { cancel: true });
      assert.equal(r.proposed, proposed, name);
      assert.equal(r.reply.body, null);
    }
    const limit = 40 * 1024 * 1024;
    const full = Buffer.alloc(limit, 7);
    const target = join(dir, "tam.bin");
    const { reply } = await save("save_bytes", { filename: "tam.bin", base64: full.toString("base64") }, { path: target });
    assert.equal(reply.body, target);
    assert.equal(statSync(target).size, limit);
    assert.equal(await error("save_bytes", { filename: "fazla.bin", base64: Buffer.alloc(limit + 1).toString("base64") }), "Dosya çok büyük");
    for (const bad of ["a", "YWJj!", "YW Jj", "YWJjZA==="]) {
      assert.equal(await error("save_bytes", { filename: "x.bin", base64: bad }), "Geçersiz dosya", bad);
    }
    // Unpadded Base64 is read as well.
    const small = join(dir, "kucuk.bin");
    const r = await save("save_bytes", { filename: "kucuk.bin", base64: "YWJjZA" }, { path: small });
    assert.equal(r.reply.body, small);
    assert.equal(readFileSync(small, "utf8"), "abcd");
  });

  test("open_ics checks the invitation, writes it to the temporary folder and hands it to the calendar program", async () => {
    const ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
    assert.deepEqual(await call("open_ics", { content: ics }), { status: 200, body: null });
    const [, uri] = await host.lines.wait(/^external (file:\/\/\S+\/Orvane\/davet-\d+\.ics)$/, 5000);
    const file = decodeURIComponent(new URL(uri).pathname);
    assert.ok(file.startsWith(join(host.home, "tmp", "Orvane") + "/"), file);
    assert.equal(readFileSync(file, "utf8"), ics);
    assert.equal(xattr(file, "user.xdg.origin.url"), "about:internet");
    // Not a saved file: it cannot be revealed.
    assert.equal(await error("reveal_file", { path: file }), "Dosya bulunamadı");
    const pad = (n) => "BEGIN:VCALENDAR\r\n" + "X".repeat(n - 32) + "\r\nEND:VCALENDAR";
    assert.equal(pad(65536).length, 65536);
    for (const [content, ok] of [
      [pad(65536), true],
      [pad(65537), false],
      ["BEGIN:VCALENDAR\nEND:VCALENDAR", false],
      ["BEGIN:VCALENDAR\r\nEND:VCALENDAR \t\r\n\r\n", true],
      ["BEGIN:VCALENDAR\r\nEND:VCALENDARX", false],
      ["", false],
    ]) {
      const r = await call("open_ics", { content });
      assert.equal(r.status, ok ? 200 : 400, JSON.stringify(content.slice(-20)));
      if (!ok) assert.equal(r.body.error, "Geçersiz takvim dosyası");
    }
  });

  test("the page's alert and confirm boxes are answered by the driver", async () => {
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser, host.windows.get("main"));
      for (const [ok, want] of [
        [true, true],
        [false, false],
      ]) {
        const answer = page.evaluate(() => window.confirm("Silinsin mi?\nİkinci satır"));
        const d = await host.nextDialog("confirm");
        assert.deepEqual([d.label, d.text], ["main", "Silinsin mi?\nİkinci satır"]);
        await host.answerDialog(d.id, { ok });
        assert.equal(await answer, want);
      }
      const shown = page.evaluate(() => window.alert("Bilgi"));
      const d = await host.nextDialog("alert");
      // Only the driver answers: a request from a page (it has an Origin) or without the control secret is refused.
      const answer = (url, headers = {}) =>
        fetch(url, { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: "{}" }).then((r) => r.status);
      assert.equal(await answer(`${host.controlUrl}dialog/${d.id}`, { Origin: new URL(host.controlUrl).origin }), 403);
      assert.equal(await answer(`${host.controlUrl.replace(/[0-9a-f]{8}\/$/, "00000000/")}dialog/${d.id}`), 403);
      assert.equal(d.text, "Bilgi");
      await host.answerDialog(d.id, { ok: true });
      assert.equal(await shown, undefined);
    } finally {
      await browser.close();
    }
  });

  test("downloads need the device session", async () => {
    await call("forget_session", {});
    const before = host.lines.all.length;
    assert.equal(await error("preview_attachment", { account, folder: "inbox", uid, index: 0 }), "Oturum yok");
    assert.equal(await error("save_attachment", { account, folder: "inbox", uid, index: 0, filename: "a.png" }), "Oturum yok");
    assert.equal(host.lines.all.slice(before).filter((l) => l.startsWith("dialog ")).length, 0, "no dialog opened");
  });
});
