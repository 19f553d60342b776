// The real GTK window under Xvfb. Run inside a private D-Bus session with a
// display (scripts/test.sh does: dbus-run-session + xvfb-run).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostBinary, tempDir } from "../e2e/lib/harness.mjs";
import { MAIN_PAGE, programEnv, sleep, startDriver, waitFor, xWindowsTitled } from "./lib.mjs";

const skip = !process.env.DISPLAY ? "no DISPLAY (run under xvfb-run)" : false;

const hostEnv = (home) => programEnv(home);
const xWindows = xWindowsTitled;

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
  let driver, wd, session, home;
  const run = (script, args = []) => wd("POST", `/session/${session}/execute/async`, { script, args });

  before(async () => {
    home = tempDir();
    driver = await startDriver(hostEnv(home), 4400);
    wd = driver.wd;
    session = await driver.newSession();
    await wd("POST", `/session/${session}/url`, { url: MAIN_PAGE });
  });
  after(async () => {
    await driver?.endSession(session);
    driver?.stop();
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

  test("the bridge refuses bodies that are not JSON, nested too deep or too large", async () => {
    const r = await run(`const done = arguments[arguments.length - 1];
      const call = (cmd, body, type) => fetch(new URL("ipc/" + cmd, location.href), {method: "POST", headers: {"Content-Type": type}, body})
        .then(async (r) => [r.status, (await r.json())?.error ?? null]);
      const json = "application/json";
      Promise.all([
        call("has_busy_windows", "{}", "text/plain"),
        call("has_session", '{"x":' + "[".repeat(1e6) + "]".repeat(1e6) + "}", json),
        call("shell.event.emit", JSON.stringify({event: "msgwin", payload: "a".repeat(40 * 1048576)}), json),
        call("has_busy_windows", "{}", json),
      ]).then(done);`);
    assert.deepEqual(r, [
      [415, "İstek JSON olarak gönderilmeli"],
      [422, "Geçersiz komut bağımsız değişkenleri: JSON en çok 64 düzey iç içe olabilir"],
      [413, "İstek çok büyük"],
      [200, null],
    ]);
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
