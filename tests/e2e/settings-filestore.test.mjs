// The file store through the real host and orvane-server against a real
// WebDAV server on loopback (rclone over TLS): connecting in the settings,
// then saving an attachment of a message into a folder of the store and
// attaching a file of the store to a new message.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { haveBinary, launchBrowser, notBuilt, startHost, startServer, tempDir } from "./lib/harness.mjs";
import { DENIZ, hostApi, mailPage, signIn, waitFor } from "./lib/mail.mjs";

const skip = notBuilt || (!haveBinary("rclone") && "rclone not installed") || (!haveBinary("openssl") && "openssl not installed") || false;

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

async function startDav() {
  const dir = tempDir("orvane-dav-");
  mkdirSync(join(dir, "files/Belgeler"), { recursive: true });
  writeFileSync(join(dir, "files/Belgeler/not.txt"), "merhaba");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", join(dir, "key.pem"), "-out", join(dir, "cert.pem")], { stdio: "ignore" });
  const port = await freePort();
  const proc = spawn("rclone", ["serve", "webdav", join(dir, "files"), "--addr", `127.0.0.1:${port}`, "--cert", join(dir, "cert.pem"),
    "--key", join(dir, "key.pem"), "--user", "depo", "--pass", "Depo-Sifre-1", "--config", "/dev/null"], { stdio: "ignore" });
  await waitFor(() => fetch(`https://127.0.0.1:${port}/`).then(() => true, (e) => !/ECONNREFUSED/.test(String(e.cause?.code ?? e.cause ?? e))), 15000);
  return {
    dir,
    url: `https://localhost:${port}/`,
    cert: join(dir, "cert.pem"),
    stop() {
      proc.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

describe("the file store", { skip }, () => {
  let dav, server, host, browser, api, id;
  before(async () => {
    dav = await startDav();
    server = await startServer({ demo: true, env: { ORVANE_WEBDAV_ALLOW_LOCAL: "1", ORVANE_WEBDAV_CA_FILE: dav.cert } });
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    browser = await launchBrowser();
    id = await signIn(api, DENIZ);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    dav?.stop();
  });

  test("connect in the settings, save an attachment into a folder of the store, attach a store file to a new message", async () => {
    const subject = `Depo ${Date.now()}`;
    const raw =
      `From: Ali <ali@dis.test>\r\nTo: ${DENIZ.email}\r\nSubject: ${subject}\r\nMIME-Version: 1.0\r\n` +
      `Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nEkte.\r\n--b\r\n` +
      `Content-Type: text/plain; name="rapor.txt"\r\nContent-Disposition: attachment; filename="rapor.txt"\r\n\r\nrapor icerigi\r\n--b--\r\n`;
    assert.equal((await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, raw)).status, 200);

    const { page, context } = await mailPage(browser, host, { activeAccount: id, language: "tr" });
    try {
      await page.keyboard.press("Control+Comma");
      await page.locator(".settings-nav").getByRole("button", { name: "Dosya deposu", exact: true }).click();
      const connect = page.getByRole("button", { name: "Bağlan" });
      await page.getByLabel("Depo adresi (WebDAV)").fill(dav.url);
      await page.getByLabel("Kullanıcı adı").fill("depo");
      assert.equal(await connect.isDisabled(), true);
      await page.getByLabel("Şifre / uygulama şifresi").fill("yanlis");
      await connect.click();
      await page.locator(".toast", { hasText: "Depo kullanıcı adını ya da şifreyi kabul etmedi." }).waitFor();
      assert.equal(await page.getByLabel("Şifre / uygulama şifresi").inputValue(), "");
      await page.getByLabel("Şifre / uygulama şifresi").fill("Depo-Sifre-1");
      await connect.click();
      await page.locator(".toast", { hasText: "Depo bağlandı" }).waitFor();
      await page.getByText(`${dav.url} · depo`).waitFor();

      await page.keyboard.press("Control+1");
      await page.locator(".list-scroll .row", { hasText: subject }).first().click();
      const row = page.getByRole("region", { name: "Ekler" }).locator("li.attachment", { hasText: "rapor.txt" });
      await row.getByRole("button", { name: "rapor.txt dosyasını depoya kaydet" }).click();
      const picker = page.getByRole("dialog", { name: '"rapor.txt" nereye kaydedilsin?' });
      await picker.getByRole("button", { name: /Belgeler/ }).click();
      await picker.getByRole("button", { name: /not\.txt/ }).waitFor();
      assert.equal(await picker.getByRole("button", { name: /not\.txt/ }).isDisabled(), true); // files are not targets here
      await picker.getByRole("button", { name: "Bu klasöre kaydet" }).click();
      await page.locator(".toast", { hasText: "Depoya kaydedildi: Belgeler/rapor.txt" }).waitFor();
      assert.ok(existsSync(join(dav.dir, "files/Belgeler/rapor.txt")));
      assert.match(readFileSync(join(dav.dir, "files/Belgeler/rapor.txt"), "utf8"), /^rapor icerigi/);

      // A new message takes a file of the store as an attachment.
      await page.locator("button.new-message").click();
      const panel = page.locator(".compose-panel").last();
      await panel.getByRole("button", { name: "Dosya deposundan ekle" }).click();
      const files = page.getByRole("dialog", { name: "Depodan dosya ekle" });
      await files.getByRole("button", { name: /Belgeler/ }).click();
      await files.getByRole("button", { name: /not\.txt/ }).click();
      await panel.locator(".compose-atts li", { hasText: "not.txt" }).waitFor();
    } finally {
      await context.close();
    }
  });
});
