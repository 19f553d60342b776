// Updates and desktop integration end to end: an AppImage copy of the real host
// finds a newer signed package on the real orvane-server, downloads it with
// progress from the version gate, puts it in its own place and starts it; a
// tampered package is refused and changes nothing; a portable copy asks nothing.
// Also: starting with the session writes the AppImage into its entry, and the
// default-program status follows xdg-mime.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { haveBinary, launchBrowser, notBuilt, openPage, repoRoot, startHost, startServer, tempDir } from "./lib/harness.mjs";
import { waitFor } from "./lib/mail.mjs";

const LONG_FAILURE = "Güncelleme indirilemedi ya da doğrulanamadı. Daha sonra tekrar deneyin.";
const NOT_CHECKED = "Önce güncelleme denetlenmeli";
const skip = notBuilt || (!haveBinary("minisign") && "minisign not installed") || false;

const sha = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

/** A key pair of this test's own: the secret key file and the host's setting (the public key file in Base64). */
function makeKey(dir) {
  const r = spawnSync("minisign", ["-G", "-W", "-p", join(dir, "test.pub"), "-s", join(dir, "test.key")], { stdio: "ignore" });
  assert.equal(r.status, 0, "minisign -G");
  return { secret: join(dir, "test.key"), setting: readFileSync(join(dir, "test.pub")).toString("base64") };
}

/**
 * A new "AppImage": a script that notes the words and environment it was
 * started with, padded to a few megabytes so that it arrives in many pieces.
 */
function newPackage(dir, name) {
  const file = join(dir, name);
  const script = '#!/bin/sh\n{ printf "%s\\n" "$@"; echo "APPIMAGE=$APPIMAGE"; } > "$ORVANE_TEST_STARTED.part"\nmv "$ORVANE_TEST_STARTED.part" "$ORVANE_TEST_STARTED"\nexit 0\n';
  writeFileSync(file, Buffer.concat([Buffer.from(script), randomBytes(3 << 20)]));
  return file;
}

function publish(pkg, version, key, dataDir) {
  const r = spawnSync("bash", [join(repoRoot, "packaging/publish-update.sh"), "--package", pkg, "--version", version, "--key", key, "--data", dataDir, "--notes", "Düzeltmeler"], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}

/** An installed copy: an AppImage file in a folder of its own. */
function installedCopy(dir) {
  mkdirSync(join(dir, "Uygulamalar"), { recursive: true });
  const file = join(dir, "Uygulamalar", "Orvane-x86_64.AppImage");
  writeFileSync(file, "#!/bin/sh\necho the running copy\n");
  chmodSync(file, 0o755);
  return file;
}

const stats = async (server) => (await server.admin("GET", "/app-update-stats")).body;

describe("updates of an AppImage copy", { skip }, () => {
  let server, work, key, browser;

  before(async () => {
    server = await startServer({ demo: false });
    work = tempDir("orvane-updates-");
    key = makeKey(work);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the version gate installs a newer signed package with progress and the new copy starts", async () => {
    const dir = join(work, "good");
    const appimage = installedCopy(dir);
    const started = join(dir, "started.txt");
    const pkg = newPackage(dir, "Orvane-1.0.51-x86_64.AppImage");
    publish(pkg, "1.0.51", key.secret, server.dataDir);
    // The service asks this version to update, in the program.
    assert.equal((await server.admin("PUT", "/app-version", { latest: "1.0.51", update: true, required: true, autoInstall: true })).status, 204);

    const host = await startHost({
      serviceUrl: server.url,
      caFile: server.caFile,
      env: { APPIMAGE: appimage, ORVANE_UPDATE_PUBKEY: key.setting, ORVANE_TEST_STARTED: started },
    });
    try {
      await host.waitWindow("main");
      assert.equal((await host.call("main", "update_kind")).body, "installer");
      // The window has one event stream, the page's: what it hears of the progress is noted there.
      const { page, context } = await openPage(browser, "about:blank");
      await page.addInitScript(() => {
        window.__progress = [];
        const Real = window.EventSource;
        window.EventSource = class extends Real {
          constructor(...a) {
            super(...a);
            this.addEventListener("update-progress", (e) => window.__progress.push(JSON.parse(e.data)));
          }
        };
      });
      await page.goto(host.windows.get("main"));
      let events = [];
      try {
        const button = page.getByRole("button", { name: "Şimdi güncelle" });
        await button.waitFor({ timeout: 20000 });
        await button.click();
        const ended = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r(null), 60000))]);
        assert.deepEqual(ended, { code: 0, signal: null }, "the program ends after the update");
        events = await page.evaluate(() => window.__progress);
      } finally {
        await context.close().catch(() => {});
      }
      // The package is in the AppImage's place, executable, and nothing else was left beside it.
      assert.equal(sha(appimage), sha(pkg));
      assert.ok(statSync(appimage).mode & 0o100);
      assert.deepEqual(readdirSync(join(dir, "Uygulamalar")), ["Orvane-x86_64.AppImage"]);
      // It was started with the options of this start.
      await waitFor(() => existsSync(started), 20000);
      const words = readFileSync(started, "utf8").trim().split("\n");
      assert.deepEqual(words, ["--shell=web", "--listen=127.0.0.1:0", `APPIMAGE=${appimage}`]);
      // Progress: one cumulative event per piece, up to the whole size.
      const size = statSync(pkg).size;
      assert.ok(events.length > 2, `${events.length} progress events`);
      for (const [i, [done, total]] of events.entries()) {
        assert.equal(total, size);
        if (i > 0) assert.ok(done > events[i - 1][0]);
      }
      assert.equal(events.at(-1)[0], size);
      assert.equal((await stats(server)).downloads >= 1, true);
    } finally {
      await host.stop();
    }
  });

  test("a tampered package is refused, the copy stays as it was, and a second install needs a new check", async () => {
    const dir = join(work, "tampered");
    const appimage = installedCopy(dir);
    const before = sha(appimage);
    const pkg = newPackage(dir, "Orvane-1.0.52-x86_64.AppImage");
    publish(pkg, "1.0.52", key.secret, server.dataDir);
    // One byte of the published package changes after it was signed.
    const served = join(server.dataDir, "updates/linux/x86_64/Orvane-1.0.52-x86_64.AppImage");
    const bytes = readFileSync(served);
    bytes[bytes.length - 1] ^= 1;
    writeFileSync(served, bytes);

    const host = await startHost({ serviceUrl: server.url, caFile: server.caFile, env: { APPIMAGE: appimage, ORVANE_UPDATE_PUBKEY: key.setting } });
    try {
      await host.waitWindow("main");
      assert.deepEqual((await host.call("main", "update_install")).body, { error: NOT_CHECKED });
      assert.deepEqual(await host.call("main", "update_check"), { status: 200, body: { version: "1.0.52" } });
      const downloads = (await stats(server)).downloads;
      assert.deepEqual(await host.call("main", "update_install"), { status: 400, body: { error: LONG_FAILURE } });
      assert.equal((await stats(server)).downloads, downloads + 1, "it was downloaded, then refused");
      assert.equal(sha(appimage), before);
      assert.deepEqual(readdirSync(join(dir, "Uygulamalar")), ["Orvane-x86_64.AppImage"]);
      // The pending update is gone with the failed attempt.
      assert.deepEqual((await host.call("main", "update_install")).body, { error: NOT_CHECKED });
      assert.equal(host.proc.exitCode, null, "the program goes on");
    } finally {
      await host.stop();
    }
  });

  test("a package signed with another key is refused", async () => {
    const dir = join(work, "other-key");
    const appimage = installedCopy(dir);
    const before = sha(appimage);
    publish(newPackage(dir, "Orvane-1.0.53-x86_64.AppImage"), "1.0.53", makeKey(dir).secret, server.dataDir);
    const host = await startHost({ serviceUrl: server.url, caFile: server.caFile, env: { APPIMAGE: appimage, ORVANE_UPDATE_PUBKEY: key.setting } });
    try {
      await host.waitWindow("main");
      assert.equal((await host.call("main", "update_check")).body.version, "1.0.53");
      assert.deepEqual((await host.call("main", "update_install")).body, { error: LONG_FAILURE });
      assert.equal(sha(appimage), before);
    } finally {
      await host.stop();
    }
  });

  test("a portable copy answers null without asking the server; an unreachable endpoint is a check failure", async () => {
    const portable = await startHost({ serviceUrl: server.url, caFile: server.caFile, env: { ORVANE_UPDATE_PUBKEY: key.setting } });
    try {
      await portable.waitWindow("main");
      const asked = (await stats(server)).manifestRequests;
      assert.equal((await portable.call("main", "update_kind")).body, "portable");
      assert.deepEqual(await portable.call("main", "update_check"), { status: 200, body: null });
      assert.equal((await stats(server)).manifestRequests, asked);
      assert.deepEqual((await portable.call("main", "update_install")).body, { error: NOT_CHECKED });
    } finally {
      await portable.stop();
    }
    const dir = join(work, "unreachable");
    const away = await startHost({
      serviceUrl: "https://127.0.0.1:9/v1/",
      caFile: server.caFile,
      env: { APPIMAGE: installedCopy(dir), ORVANE_UPDATE_PUBKEY: key.setting },
    });
    try {
      await away.waitWindow("main");
      assert.deepEqual(await away.call("main", "update_check"), { status: 400, body: { error: "Güncelleme denetlenemedi" } });
    } finally {
      await away.stop();
    }
  });

  test("starting with the session runs the AppImage file itself, with --hidden", async () => {
    const dir = join(work, "autostart");
    const appimage = installedCopy(dir);
    const host = await startHost({ env: { APPIMAGE: appimage } });
    try {
      await host.waitWindow("main");
      const entry = join(host.home, ".config/autostart/com.orvane.desktop.desktop");
      assert.equal((await host.call("main", "shell.autostart.enable")).status, 200);
      assert.equal((await host.call("main", "shell.autostart.is_enabled")).body, true);
      assert.match(readFileSync(entry, "utf8"), new RegExp(`^Exec="${appimage.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&")}" --hidden$`, "m"));
      assert.equal((await host.call("main", "shell.autostart.disable")).status, 200);
      assert.equal(existsSync(entry), false);
      assert.equal((await host.call("main", "shell.autostart.is_enabled")).body, false);
    } finally {
      await host.stop();
    }
  });
});

describe("the default mail program", { skip: notBuilt || (!haveBinary("xdg-mime") && "xdg-mime not installed") || false }, () => {
  test("the status follows what xdg-mime chose for mailto", async () => {
    const home = tempDir("orvane-mailto-");
    const apps = join(home, ".local/share/applications");
    mkdirSync(apps, { recursive: true });
    for (const [file, name] of [["com.orvane.desktop.desktop", "Orvane"], ["other-mail.desktop", "Başka"]])
      writeFileSync(join(apps, file), `[Desktop Entry]\nType=Application\nName=${name}\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n`);
    const host = await startHost({ home, env: { XDG_DATA_DIRS: join(home, ".local/share") } });
    const choose = (desktop) => {
      const r = spawnSync("xdg-mime", ["default", desktop, "x-scheme-handler/mailto"], { env: host.env, encoding: "utf8" });
      assert.equal(r.status, 0, r.stderr);
    };
    try {
      await host.waitWindow("main");
      choose("other-mail.desktop");
      assert.equal((await host.call("main", "mail_default_status")).body, false);
      choose("com.orvane.desktop.desktop");
      assert.equal(await waitFor(async () => (await host.call("main", "mail_default_status")).body === true, 10000), true);
      choose("other-mail.desktop");
      assert.equal(await waitFor(async () => (await host.call("main", "mail_default_status")).body === false, 10000), true);
      assert.deepEqual((await host.call("main", "open_startup_settings")).body, { error: "Yalnız mağaza sürümünde" });
    } finally {
      await host.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("an AppImage copy gets its desktop entry when the user makes it the default", async () => {
    const home = tempDir("orvane-mailto-appimage-");
    const appimage = installedCopy(home);
    const host = await startHost({ home, env: { APPIMAGE: appimage, XDG_DATA_DIRS: join(home, ".local/share") } });
    const entry = join(home, ".local/share/applications/com.orvane.desktop.desktop");
    try {
      await host.waitWindow("main");
      assert.equal((await host.call("main", "mail_default_status")).body, false);
      assert.equal(existsSync(entry), false, "nothing is written before the user asks");
      // No desktop settings program here: the button makes the program the default with xdg-mime.
      assert.equal((await host.call("main", "open_mail_defaults")).status, 200);
      const text = readFileSync(entry, "utf8");
      assert.ok(text.includes(`\nExec="${appimage}" %U\n`), text);
      assert.match(text, /^MimeType=x-scheme-handler\/mailto;message\/rfc822;$/m);
      assert.equal(await waitFor(async () => (await host.call("main", "mail_default_status")).body === true, 10000), true);
    } finally {
      await host.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });
});
