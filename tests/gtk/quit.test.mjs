// A request from the system to end (SIGTERM, as the session manager sends at
// log-out) ends the GTK program through its own quit: status 0, the window
// state saved, and work held by the pages asked for first. Run under xvfb-run
// in a private D-Bus session (scripts/in-session.sh).
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { hostBinary, tempDir } from "../e2e/lib/harness.mjs";
import { MAIN_PAGE, endProgramsOf, programEnv, startDriver, waitFor, xWindowsTitled } from "./lib.mjs";

const skip = (!process.env.DISPLAY && "no DISPLAY (run under xvfb-run)") || (!existsSync(hostBinary) && `orvane not built at ${hostBinary}`) || false;

const ended = (proc) =>
  proc.exitCode !== null || proc.signalCode !== null
    ? Promise.resolve({ code: proc.exitCode, signal: proc.signalCode })
    : new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));

/** The ids of the orvane processes whose HOME is `home`. */
function programsOf(home) {
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`HOME=${home}`) &&
          readFileSync(`/proc/${pid}/comm`, "latin1").trim() === "orvane";
      } catch {
        return false;
      }
    })
    .map(Number);
}

describe("ending on a signal", { skip }, () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    test(`${signal} ends the program through its quit: status 0 and the window state saved`, async () => {
      const home = tempDir();
      const env = programEnv(home);
      const file = join(env.ORVANE_CONFIG_DIR, ".window-state.json");
      const proc = spawn(hostBinary, [], { env, stdio: "ignore" });
      try {
        await waitFor(() => xWindowsTitled("Orvane").length, 20000, "the main window");
        // Whatever was saved while the window settled goes: the quit must write it.
        rmSync(file, { force: true });
        proc.kill(signal);
        assert.deepEqual(await ended(proc), { code: 0, signal: null });
        const saved = JSON.parse(readFileSync(file, "utf8"));
        assert.equal(saved.main.width, 1320);
        assert.equal(saved.main.height, 840);
      } finally {
        if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGKILL");
        rmSync(home, { recursive: true, force: true });
      }
    });
  }

  test("with work pending the pages are asked first; a second SIGTERM ends it at once", async () => {
    const home = tempDir();
    const driver = await startDriver(programEnv(home), 4900);
    let session;
    try {
      session = await driver.newSession();
      await driver.wd("POST", `/session/${session}/url`, { url: MAIN_PAGE });
      const run = (script) => driver.wd("POST", `/session/${session}/execute/async`, { script, args: [] });
      // The sign-in screen has no quit handling of its own: nothing answers the
      // request with quit_now, so the quit stays held.
      const held = await run(`const done = arguments[arguments.length - 1];
        const call = (cmd, args) => fetch(new URL("ipc/" + cmd, location.href), {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(args)}).then((r) => r.status);
        window.__quitAsked = 0;
        window.__orvaneHost.attach((name) => { if (name === "quit-requested") window.__quitAsked++; });
        Promise.all([call("shell.event.listen", {event: "quit-requested"}), call("set_pending_work", {on: true})]).then(done);`);
      assert.deepEqual(held, [200, 200]);
      const [pid] = programsOf(home);
      assert.ok(pid, "the program runs");

      process.kill(pid, "SIGTERM");
      await waitFor(() => run(`arguments[arguments.length - 1](window.__quitAsked)`), 10000, "quit-requested in the page");
      assert.deepEqual(programsOf(home), [pid], "the program waits for the page");

      process.kill(pid, "SIGTERM");
      await waitFor(() => !programsOf(home).includes(pid), 10000, "the program to end");
    } finally {
      await driver.endSession(session);
      driver.stop();
      await endProgramsOf(home);
      rmSync(home, { recursive: true, force: true });
    }
  });
});
