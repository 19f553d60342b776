// A real AppImage made by packaging/release.sh (a development build, so that
// it can be driven through its web shell) updates itself from the real
// orvane-server: its runtime tells it where it lives, it downloads and
// verifies the newer package, renames it over itself, and the new AppImage
// starts once the old program has ended.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { haveBinary, notBuilt, repoRoot, startHost, startServer, tempDir } from "../e2e/lib/harness.mjs";
import { waitFor } from "../gtk/lib.mjs";

const VERSION = readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8").match(/project\(orvane VERSION ([0-9.]+)/)[1];
const missing = ["cmake", "mksquashfs", "dpkg-deb", "dpkg-shlibdeps", "minisign", "cc"].filter((t) => !haveBinary(t));
const skip = notBuilt || (missing.length ? `missing: ${missing.join(", ")}` : false);
const sha = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

describe("a real AppImage", { skip }, () => {
  let work, server, built, setting, key;

  before(async () => {
    work = tempDir("orvane-appimage-update-");
    key = join(work, "k.key");
    execFileSync("minisign", ["-G", "-W", "-p", join(work, "k.pub"), "-s", key], { stdio: "ignore" });
    setting = readFileSync(join(work, "k.pub")).toString("base64");
    execFileSync("bash", [join(repoRoot, "packaging/release.sh"), "--development", "--out", join(work, "out"), "--key", key], {
      stdio: ["ignore", "ignore", "inherit"],
    });
    built = join(work, "out", `Orvane-${VERSION}-x86_64.AppImage`);
    server = await startServer({ demo: false });
  });
  after(async () => {
    await server?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("updates itself and the new AppImage starts", async () => {
    const apps = join(work, "Uygulamalar");
    const tmp = join(work, "tmp");
    mkdirSync(apps, { recursive: true });
    mkdirSync(tmp, { recursive: true });
    const installed = join(apps, "Orvane-x86_64.AppImage");
    copyFileSync(built, installed);
    chmodSync(installed, 0o755);
    // The newer release: the same program with a different tail (bytes after the image are not read).
    const pkg = join(work, "Orvane-1.0.51-x86_64.AppImage");
    writeFileSync(pkg, Buffer.concat([readFileSync(built), Buffer.from("\n# 1.0.51\n")]));
    execFileSync("bash", [join(repoRoot, "packaging/publish-update.sh"), "--package", pkg, "--version", "1.0.51", "--key", key, "--data", server.dataDir]);

    const host = await startHost({ binary: installed, serviceUrl: server.url, caFile: server.caFile, env: { ORVANE_UPDATE_PUBKEY: setting, TMPDIR: tmp } });
    try {
      await host.waitWindow("main");
      assert.equal((await host.call("main", "update_kind")).body, "installer", "the runtime set APPIMAGE");
      assert.deepEqual((await host.call("main", "update_check")).body, { version: "1.0.51" });
      const first = host.lines.all.length;
      assert.deepEqual(await host.call("main", "update_install"), { status: 200, body: null });
      assert.equal((await host.exited).code, 0, "the old AppImage ends");
      assert.equal(sha(installed), sha(pkg), "the new AppImage is in place");
      assert.deepEqual(readdirSync(apps), ["Orvane-x86_64.AppImage"]);
      // The new one writes to the same output: its main window is there.
      const [, url] = await host.lines.wait(/^window main (\S+)$/, 60000, { after: first });
      host.windows.set("main", url);
      assert.equal((await host.call("main", "update_kind")).body, "installer");
      assert.equal((await host.call("main", "quit_now")).status, 200);
      await waitFor(() => readdirSync(tmp).length === 0, 30000, "both AppImages to clean up after themselves");
    } finally {
      await host.stop();
    }
  });
});
