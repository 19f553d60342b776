// The session lasts across a restart of the real GTK program: sign in through
// the page in the window, quit, start again, and the mail screen comes back
// without a sign-in. The token lives in a Secret Service (gnome-keyring) on a
// private D-Bus session of this test. Run under Xvfb.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { hostBinary, startServer, tempDir } from "../e2e/lib/harness.mjs";
import { keyringSkip, startKeyring } from "../e2e/lib/session.mjs";
import { MAIN_PAGE, programEnv, sleep, startDriver } from "./lib.mjs";

const skip =
  (!process.env.DISPLAY && "no DISPLAY (run under xvfb-run)") ||
  (!existsSync("/usr/bin/WebKitWebDriver") && "no WebKitWebDriver") ||
  keyringSkip;

/** Pids of the program among the children of a process (the driver starts it). */
function programChildren(parentPid) {
  const exe = realpathSync(hostBinary);
  const pids = [];
  try {
    for (const task of readdirSync(`/proc/${parentPid}/task`))
      for (const pid of readFileSync(`/proc/${parentPid}/task/${task}/children`, "utf8").split(" ").filter(Boolean)) {
        try {
          if (readlinkSync(`/proc/${pid}/exe`) === exe) pids.push(Number(pid));
        } catch {}
      }
  } catch {}
  return pids;
}

describe("GTK window: the session survives a restart", { skip }, () => {
  let server, keyring, driver, wd, home;

  /** Starts the program under the driver and opens its page; answers the session id. */
  async function startProgram() {
    const id = await driver.newSession();
    await wd("POST", `/session/${id}/url`, { url: MAIN_PAGE });
    return id;
  }

  /** Waits until the page stands on a screen; answers its name. */
  async function screenOf(session, want, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    let got = null;
    while (Date.now() < end) {
      got = await wd("POST", `/session/${session}/execute/sync`, {
        script: "const s = document.querySelector('[data-screen]'); return s && s.getAttribute('data-screen');",
        args: [],
      });
      if (got === want) return got;
      await sleep(200);
    }
    return got;
  }

  const element = async (session, css) =>
    Object.values(await wd("POST", `/session/${session}/element`, { using: "css selector", value: css }))[0];

  before(async () => {
    home = tempDir("orvane-gtk-signin-");
    server = await startServer({ demo: true });
    keyring = await startKeyring();
    driver = await startDriver(programEnv(home, { ...keyring.env, ORVANE_SERVICE_URL: server.url, ORVANE_CA_FILE: server.caFile }), 4900);
    wd = driver.wd;
  });
  after(async () => {
    driver?.stop();
    keyring?.stop();
    await server?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("sign in, quit, start again: still signed in", async () => {
    let session = await startProgram();
    assert.equal(await screenOf(session, "signin"), "signin");
    await wd("POST", `/session/${session}/element/${await element(session, "input[name=email]")}/value`, { text: "deniz@orvane.test" });
    await wd("POST", `/session/${session}/element/${await element(session, "input[name=password]")}/value`, { text: "Deniz-Demo-2026" });
    await wd("POST", `/session/${session}/element/${await element(session, "form.signin-form button[type=submit]")}/click`, {});
    assert.equal(await screenOf(session, "mail"), "mail");

    // Quit the way the tray's quit does, and make sure the program is gone.
    const first = programChildren(driver.proc.pid);
    assert.equal(first.length, 1);
    await wd("POST", `/session/${session}/execute/sync`, {
      script: "fetch(new URL('ipc/quit_now', location.href), {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'}); return 1;",
      args: [],
    }).catch(() => {});
    for (let i = 0; i < 100 && programChildren(driver.proc.pid).includes(first[0]); i++) await sleep(100);
    assert.ok(!programChildren(driver.proc.pid).includes(first[0]), "the program did not quit");
    await wd("DELETE", `/session/${session}`).catch(() => {});

    session = await startProgram();
    try {
      assert.equal(await screenOf(session, "mail"), "mail");
    } finally {
      await wd("DELETE", `/session/${session}`).catch(() => {});
    }
  });
});
