// The desktop entry end to end: installed into a private XDG data folder and
// made the default handler with xdg-mime, it lets `xdg-open mailto:…` and
// `xdg-open letter.eml` reach the running program, which takes them as launch
// requests (the entry's program is the web shell here, so that the test can
// read the queue).
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { hostBinary, notBuilt, repoRoot, startHost, tempDir } from "../e2e/lib/harness.mjs";

const run = promisify(execFile);
const ENTRY = "com.orvane.desktop.desktop";
const skip =
  notBuilt || (!existsSync("/usr/bin/xdg-open") && "no xdg-open (xdg-utils)") || (!process.env.DISPLAY && "no DISPLAY (run under xvfb-run)") || false;

describe("the desktop entry", { skip }, () => {
  let host, home, env, work;

  before(async () => {
    home = tempDir("orvane-xdg-");
    work = tempDir("orvane-xdg-files-");
    host = await startHost({ home });
    await host.waitWindow("main");
    // No desktop environment: xdg-utils' own lookup of the default handler.
    env = { ...host.env };
    for (const k of ["XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"]) delete env[k];
    const apps = join(env.XDG_DATA_HOME, "applications");
    mkdirSync(apps, { recursive: true });
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    const entry = readFileSync(join(repoRoot, "packaging", `${ENTRY}.in`), "utf8").replace("@ORVANE_EXEC@", `${hostBinary} --shell=web`);
    writeFileSync(join(apps, ENTRY), entry);
    for (const type of ["x-scheme-handler/mailto", "message/rfc822"]) await run("xdg-mime", ["default", ENTRY, type], { env });
  });
  after(async () => {
    await host?.stop();
    for (const d of [home, work]) if (d) rmSync(d, { recursive: true, force: true });
  });

  const take = async () => (await host.call("main", "take_launch_requests")).body;
  async function queued() {
    for (let i = 0; i < 100; i++) {
      const got = await take();
      if (got.length) return got;
      await new Promise((r) => setTimeout(r, 100));
    }
    return [];
  }

  test("xdg-mime names the entry as the handler of both types", async () => {
    for (const type of ["x-scheme-handler/mailto", "message/rfc822"]) {
      const { stdout } = await run("xdg-mime", ["query", "default", type], { env });
      assert.equal(stdout.trim(), ENTRY);
    }
  });

  test("xdg-open with a mailto link reaches the running program", async () => {
    const before = host.lines.all.filter((l) => l === "focused main").length;
    await run("xdg-open", ["mailto:ekin@orvane.test?subject=Selam"], { env, timeout: 30000 });
    assert.deepEqual(await queued(), [{ kind: "mailto", url: "mailto:ekin@orvane.test?subject=Selam" }]);
    assert.ok(host.lines.all.filter((l) => l === "focused main").length > before, "the main window came forward");
  });

  test("xdg-open with a mail file, by a relative path with a space, reaches it too", async () => {
    const mail = "From: a@orvane.test\r\nTo: deniz@orvane.test\r\nSubject: Dosya\r\n\r\nGövde\r\n";
    writeFileSync(join(work, "Bir mektup.eml"), mail);
    await run("xdg-open", ["Bir mektup.eml"], { env, cwd: work, timeout: 30000 });
    assert.deepEqual(await queued(), [{ kind: "eml", name: "Bir mektup.eml", base64: Buffer.from(mail).toString("base64") }]);
  });
});
