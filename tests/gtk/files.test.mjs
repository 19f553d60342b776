// The save dialog of the GTK window: a save the page asks for opens the
// desktop's own file chooser over the window, and the file lands where the
// user typed it. Run under xvfb-run inside a private D-Bus session.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { haveBinary } from "../e2e/lib/harness.mjs";
import { driverSkip, startProgramRig, waitFor, xWindows } from "./lib.mjs";

const skip = driverSkip || (!haveBinary("xdotool") && "xdotool not installed");

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

describe("GTK save dialog", { skip }, () => {
  let rig;
  before(async () => {
    rig = await startProgramRig("files", 24800);
  });
  after(async () => {
    await rig?.stop();
  });

  test("save_text opens the file chooser with the proposed name and writes where it points", async () => {
    const dir = join(rig.home, "kayit");
    mkdirSync(dir);
    const target = join(dir, "notlar.txt");
    const before = new Set(xWindows(/./).map((w) => w.id));
    await rig.sync(`window.__saved = null;
      fetch(new URL("ipc/save_text", location.href), {method: "POST", headers: {"Content-Type": "application/json"},
        body: JSON.stringify({filename: "Not:lar.txt", content: "satır\\n"})})
        .then((r) => r.json()).then((v) => { window.__saved = {v}; });`);
    const dialog = await waitFor(() => xWindows(/./).find((w) => !before.has(w.id) && w.width > 200), 15000, "the file chooser");
    // The name field has the focus and takes a whole path (there is no window manager to activate the dialog).
    xdotool("windowfocus", "--sync", String(parseInt(dialog.id, 16)));
    xdotool("key", "--clearmodifiers", "ctrl+a");
    xdotool("type", "--delay", "5", target);
    xdotool("key", "Return");
    const saved = await waitFor(() => rig.sync("return window.__saved"), 15000, "the save's answer");
    assert.equal(saved.v, target);
    assert.equal(readFileSync(target, "utf8"), "satır\n");
  });
});
