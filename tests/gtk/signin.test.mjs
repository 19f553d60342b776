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
import { hostBinary, serverBinary, startServer, tempDir, haveBinary } from "../e2e/lib/harness.mjs";

const skip =
  (!process.env.DISPLAY && "no DISPLAY (run under xvfb-run)") ||
  (!existsSync("/usr/bin/WebKitWebDriver") && "no WebKitWebDriver") ||
  (!existsSync(hostBinary) && `orvane not built at ${hostBinary}`) ||
  (!existsSync(serverBinary) && `orvane-server not built at ${serverBinary}`) ||
  (!haveBinary("gnome-keyring-daemon") && "gnome-keyring-daemon not installed") ||
  (!haveBinary("dbus-run-session") && "dbus-run-session not installed") ||
  false;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

/** A private session bus with an unlocked keyring, alive across both starts of the program. */
async function startKeyring(home) {
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local/share"), XDG_RUNTIME_DIR: runtime, NO_AT_BRIDGE: "1" };
  const script =
    "printf %s orvane-gtk | gnome-keyring-daemon --unlock --components=secrets >/dev/null && " +
    'echo "bus $DBUS_SESSION_BUS_ADDRESS" && exec sleep 100000';
  const proc = spawn("dbus-run-session", ["--", "sh", "-c", script], { env, stdio: ["ignore", "pipe", "ignore"], detached: true });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the keyring session did not start")), 20000);
    createInterface({ input: proc.stdout }).on("line", (l) => {
      if (l.startsWith("bus ")) {
        clearTimeout(timer);
        resolve(l.slice(4));
      }
    });
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime },
    stop() {
      try {
        process.kill(-proc.pid, "SIGTERM");
      } catch {}
    },
  };
}

describe("GTK window: the session survives a restart", { skip }, () => {
  let server, keyring, driver, base, home;

  const wd = async (method, path, body) => {
    const res = await fetch(base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error) throw new Error(`${path}: ${json.value.error} ${json.value.message}`);
    return json.value;
  };

  /** Starts the program under the driver and opens its page; answers the session id. */
  async function startProgram() {
    const s = await wd("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: hostBinary, args: ["--automation"] } } },
    });
    await wd("POST", `/session/${s.sessionId}/url`, { url: "orvane://localhost/index.html" });
    return s.sessionId;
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
    keyring = await startKeyring(home);
    mkdirSync(join(home, "config"), { recursive: true });
    const env = {
      ...process.env,
      ...keyring.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      ORVANE_CONFIG_DIR: join(home, "config"),
      ORVANE_SERVICE_URL: server.url,
      ORVANE_CA_FILE: server.caFile,
      NO_AT_BRIDGE: "1",
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    };
    const port = 4900 + Math.floor(Math.random() * 500);
    driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
    base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 50; i++) {
      try {
        await fetch(base + "/status");
        break;
      } catch {
        await sleep(100);
      }
    }
  });
  after(async () => {
    driver?.kill("SIGTERM");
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
    const first = programChildren(driver.pid);
    assert.equal(first.length, 1);
    await wd("POST", `/session/${session}/execute/sync`, {
      script: "fetch(new URL('ipc/quit_now', location.href), {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'}); return 1;",
      args: [],
    }).catch(() => {});
    for (let i = 0; i < 100 && programChildren(driver.pid).includes(first[0]); i++) await sleep(100);
    assert.ok(!programChildren(driver.pid).includes(first[0]), "the program did not quit");
    await wd("DELETE", `/session/${session}`).catch(() => {});

    session = await startProgram();
    try {
      assert.equal(await screenOf(session, "mail"), "mail");
    } finally {
      await wd("DELETE", `/session/${session}`).catch(() => {});
    }
  });
});
