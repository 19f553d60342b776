// The real GTK window under Xvfb. Run inside a private D-Bus session with a
// display (scripts/test.sh does: dbus-run-session + xvfb-run).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostBinary, tempDir } from "../e2e/lib/harness.mjs";

const skip = !process.env.DISPLAY ? "no DISPLAY (run under xvfb-run)" : false;

function hostEnv(home) {
  mkdirSync(join(home, "config"), { recursive: true });
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    ORVANE_CONFIG_DIR: join(home, "config"),
    NO_AT_BRIDGE: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Mapped X windows titled exactly `title`, with their sizes. */
function xWindows(title) {
  const out = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return out
    .split("\n")
    .filter((l) => l.includes(`"${title}"`))
    .map((l) => {
      const m = l.match(/^\s*(0x[0-9a-f]+).*?(\d+)x(\d+)\+/);
      if (!m) return null;
      let info = "";
      try {
        info = execFileSync("xwininfo", ["-id", m[1]], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      } catch {
        return null; // gone between the two questions
      }
      return /Map State: IsViewable/.test(info) ? { width: +m[2], height: +m[3] } : null;
    })
    .filter(Boolean);
}

async function waitFor(fn, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function colours(png) {
  return Number(execFileSync("convert", [png, "-format", "%k", "info:"], { encoding: "utf8" }).trim());
}

describe("GTK window", { skip }, () => {
  test("starts with the page shown in a real window", async () => {
    const home = tempDir();
    const proc = spawn(hostBinary, [], { env: hostEnv(home), stdio: "ignore" });
    try {
      const wins = await waitFor(() => xWindows("Orvane").filter((w) => w.width >= 980).length && xWindows("Orvane"), 20000, "the main window");
      assert.ok(wins.some((w) => w.width === 1320 && w.height === 840), JSON.stringify(wins));
      // Give the page time to paint, then look at the screen.
      const shot = join(home, "shot.png");
      let n = 0;
      for (let i = 0; i < 40 && n < 20; i++) {
        await sleep(250);
        execFileSync("import", ["-window", "root", shot]);
        n = colours(shot);
      }
      assert.ok(n >= 20, `screenshot looks blank (${n} colours)`);
    } finally {
      proc.kill("SIGTERM");
      await new Promise((r) => proc.on("exit", r));
    }
  });

  test("the main window's size is remembered in .window-state.json", async () => {
    const home = tempDir();
    const env = hostEnv(home);
    const file = join(env.ORVANE_CONFIG_DIR, ".window-state.json");
    let proc = spawn(hostBinary, [], { env, stdio: "ignore" });
    await waitFor(() => xWindows("Orvane").length, 20000, "the main window");
    await sleep(800);
    proc.kill("SIGTERM");
    await new Promise((r) => proc.on("exit", r));
    const saved = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(saved.main.width, 1320);
    assert.equal(saved.main.height, 840);
    for (const k of ["x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]) assert.ok(k in saved.main, k);
    // A remembered size is restored; the remembered visibility is not.
    saved.main = { ...saved.main, width: 1100, height: 700, visible: false };
    writeFileSync(file, JSON.stringify(saved));
    proc = spawn(hostBinary, [], { env, stdio: "ignore" });
    try {
      const wins = await waitFor(() => xWindows("Orvane").filter((w) => w.width === 1100).length && xWindows("Orvane"), 20000, "the restored window");
      assert.ok(wins.some((w) => w.width === 1100 && w.height === 700), JSON.stringify(wins));
    } finally {
      proc.kill("SIGTERM");
      await new Promise((r) => proc.on("exit", r));
    }
  });

  test("--hidden leaves the main window unshown", async () => {
    const home = tempDir();
    const proc = spawn(hostBinary, ["--hidden"], { env: hostEnv(home), stdio: "ignore" });
    try {
      await sleep(2500);
      assert.equal(proc.exitCode, null);
      assert.deepEqual(xWindows("Orvane"), []);
    } finally {
      proc.kill("SIGTERM");
      await new Promise((r) => proc.on("exit", r));
    }
  });
});

describe("GTK window driven by WebKitWebDriver", { skip: skip || (!existsSync("/usr/bin/WebKitWebDriver") && "no WebKitWebDriver") }, () => {
  let driver, base, session, home;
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
  const run = (script, args = []) => wd("POST", `/session/${session}/execute/async`, { script, args });

  before(async () => {
    home = tempDir();
    const port = 4400 + Math.floor(Math.random() * 500);
    driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: hostEnv(home), stdio: "ignore" });
    base = `http://127.0.0.1:${port}`;
    await waitFor(() => true, 0, "");
    for (let i = 0; i < 50; i++) {
      try {
        await fetch(base + "/status");
        break;
      } catch {
        await sleep(100);
      }
    }
    const s = await wd("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: hostBinary, args: ["--automation"] } } },
    });
    session = s.sessionId;
    await wd("POST", `/session/${session}/url`, { url: "orvane://localhost/index.html" });
  });
  after(async () => {
    if (session) await fetch(`${base}/session/${session}`, { method: "DELETE" }).catch(() => {});
    driver?.kill("SIGTERM");
  });

  test("the bridge round-trips and host events reach the page", async () => {
    const state = await run(`const done = arguments[arguments.length - 1];
      const t0 = Date.now();
      (function poll() {
        if (document.querySelector("[data-screen]") || Date.now() - t0 > 15000) {
          const base = new URL(".", location.href);
          const call = (cmd, args) => fetch(new URL("ipc/" + cmd, base), {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(args)}).then((r) => r.json());
          const got = new Promise((resolve) => window.__orvaneHost.attach((name, payload) => { if (name === "msgwin-reply") resolve(payload); }));
          call("shell.event.listen", {event: "msgwin-reply"})
            .then(() => call("shell.event.emit", {event: "msgwin-reply", payload: {from: "main", text: "çğış"}}))
            .then(() => Promise.all([call("shell.app.version", {}), got]))
            .then(([v, e]) => done([!!document.querySelector("[data-screen]"), v, e]));
        } else setTimeout(poll, 50);
      })();`);
    assert.deepEqual(state, [true, "1.0.50", { from: "main", text: "çğış" }]);
    const r = await run(`const done = arguments[arguments.length - 1];
      const call = (cmd, body) => fetch(new URL("ipc/" + cmd, location.href), {method: "POST", headers: {"Content-Type": "application/json"}, body})
        .then(async (r) => [r.status, await r.json()]);
      Promise.all([call("has_busy_windows", "{}"), call("Has_busy_windows", "{}"), call("set_pending_work", '{"on":"yes"}')]).then(done);`);
    assert.deepEqual(r[0], [200, false]);
    assert.equal(r[1][0], 404);
    assert.equal(r[2][0], 422);
  });

  test("the policy holds and external navigation is refused", async () => {
    const injected = await run(`const done = arguments[arguments.length - 1];
      const s = document.createElement("script"); s.textContent = "window.__injected = 1"; document.head.append(s);
      setTimeout(() => done(window.__injected === undefined), 100);`);
    assert.equal(injected, true);
    await run(`const done = arguments[arguments.length - 1]; location.href = "https://example.invalid/"; setTimeout(() => done(1), 50);`);
    await sleep(800);
    assert.equal(await wd("GET", `/session/${session}/url`), "orvane://localhost/index.html");
    const a = await run(`const done = arguments[arguments.length - 1];
      const a = document.createElement("a"); a.href = "https://example.invalid/x"; a.id = "x"; a.textContent = "x"; document.body.append(a);
      a.click(); setTimeout(() => done(location.href), 300);`);
    assert.equal(a, "orvane://localhost/index.html");
  });
});
