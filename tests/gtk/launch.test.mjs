// A second start of the real GTK program hands its command line over D-Bus
// (GApplication's command-line hand-over) to the running one and ends: its
// `mailto:` link opens a new message and its mail file, named relative to the
// second start's own directory, opens the EML viewer in the first program's
// main window. Driven by WebKitWebDriver under Xvfb against a real
// orvane-server, inside a private D-Bus session (scripts/in-session.sh).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostBinary, tempDir } from "../e2e/lib/harness.mjs";
import { DENIZ, signIn } from "../e2e/lib/mail.mjs";
import { driverSkip, programEnv, startProgramRig, waitFor as waitUntil } from "./lib.mjs";

const waitFor = (fn, timeoutMs, what) => waitUntil(fn, timeoutMs, what, 150);
const skip = driverSkip || (!process.env.DBUS_SESSION_BUS_ADDRESS && "no D-Bus session (run in scripts/in-session.sh)") || false;

/** Starts the program again with `words` in `cwd`, as the same user with the same configuration; resolves with its exit. */
function secondStart(env, words, cwd) {
  const proc = spawn(hostBinary, words, { env, cwd, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  proc.stdout.on("data", (d) => (output += d));
  proc.stderr.on("data", (d) => (output += d));
  return new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal, output })));
}

describe("GTK program: a second start hands its command line over D-Bus", { skip }, () => {
  let rig, env, work;

  before(async () => {
    rig = await startProgramRig("launch", 5900);
    env = programEnv(rig.home, { ORVANE_SERVICE_URL: rig.server.url, ORVANE_CA_FILE: rig.server.caFile });
    const deniz = await signIn(rig.api, DENIZ);
    await rig.reloadWith({ activeAccount: deniz, language: "tr" });
    await rig.screen("mail");
    work = tempDir("orvane-gtk-launch-");
    writeFileSync(join(work, "Mektup.EML"), "From: Ekin <ekin@orvane.test>\r\nSubject: Elden gelen\r\n\r\nMerhaba\r\n");
  });
  after(async () => {
    await rig?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the link and the file reach the running program, and the second start ends", async () => {
    const started = Date.now();
    const r = await secondStart(env, ["mailto:ekin@orvane.test?subject=Elden%20selam", "./Mektup.EML"], work);
    assert.equal(r.code, 0, r.output);
    assert.ok(Date.now() - started < 30000);
    const shown = await waitFor(
      () =>
        rig.sync(`const v = document.querySelector('[role=dialog][aria-label="E-posta dosyası"] h2');
          const s = document.querySelector('.compose-panel .compose-subject input');
          // The file's name stands in the head while it is being read.
          return v && s && v.textContent !== "Mektup.EML" ? {viewer: v.textContent, subject: s.value} : null;`),
      20000,
      "the viewer and the new message",
    );
    assert.deepEqual(shown, { viewer: "Elden gelen", subject: "Elden selam" });
  });

  test("a second start with only options ends at once and queues nothing", async () => {
    const r = await secondStart(env, ["--hidden"], work);
    assert.equal(r.code, 0, r.output);
    const list = await rig.run(
      `fetch(new URL("ipc/take_launch_requests", location.href), {method: "POST", headers: {"Content-Type": "application/json"}, body: "{}"})
        .then((r) => r.json()).then(done, (e) => done(String(e)));`,
    );
    assert.deepEqual(list, []);
  });
});
