// The GTK shell's tray: the XEmbed icon in trayer under Xvfb while no
// StatusNotifierWatcher is on the bus, and the StatusNotifierItem once one is.
// Needs a display: xvfb-run -a node --test tests/desktop/
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { hostBinary, tempDir } from "../e2e/lib/harness.mjs";
import { privateBus, startPeers, gdbus, sleep } from "./lib.mjs";
import { programEnv, waitFor, xWindows } from "../gtk/lib.mjs";

const skip = !process.env.DISPLAY ? "no DISPLAY (run under xvfb-run)" : false;

const hostEnv = (home, bus) => programEnv(home, bus.env);

const mainWindow = () => xWindows(/ "Orvane": /).find((w) => w.width >= 980);
const trayIcon = () => xWindows(/\("com\.orvane\.desktop" "com\.orvane\.desktop"\)/).find((w) => w.width <= 64);

function stop(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  const done = new Promise((r) => proc.on("exit", r));
  proc.kill("SIGTERM");
  return done;
}

describe("GTK tray", { skip }, () => {
  test("without a watcher the XEmbed icon sits in the tray; left click shows the window, right click only the menu", async () => {
    const bus = await privateBus();
    const home = tempDir();
    const trayer = spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
      "--heighttype", "pixel", "--height", "40", "--SetDockType", "false", "--transparent", "false", "--tint", "0x202020"],
      { stdio: "ignore" });
    await sleep(500);
    const host = spawn(hostBinary, ["--hidden"], { env: hostEnv(home, bus), stdio: "ignore" });
    try {
      const icon = await waitFor(trayIcon, 20000, "the tray icon");
      // The icon's own blue must be on screen where the icon is.
      // The icon is mapped before it is first painted: look again until it shows (or 5 s).
      const shot = join(process.env.ORVANE_ARTIFACTS ?? home, "tray-xembed.png");
      let hist = "", blue = [];
      for (let i = 0; i < 25 && !(blue.length && blue[0] > 200); i++) {
        if (i) await sleep(200);
        execFileSync("import", ["-window", "root", "-crop", `${icon.width}x${icon.height}+${icon.x}+${icon.y}`, shot]);
        hist = execFileSync("convert", [shot, "-format", "%c", "histogram:info:"], { encoding: "utf8" });
        blue = hist.split("\n").filter((l) => /#(2A63C9|2a63c9)/.test(l)).map((l) => Number(l.trim().split(":")[0]));
      }
      assert.ok(blue.length && blue[0] > 200, `the tray image is not visible in ${shot}:\n${hist.slice(0, 400)}`);
      assert.equal(mainWindow(), undefined, "started hidden");

      const cx = String(icon.x + Math.floor(icon.width / 2)), cy = String(icon.y + Math.floor(icon.height / 2));
      const before = xWindows(/./).length;
      execFileSync("xdotool", ["mousemove", cx, cy, "click", "3"]);
      await waitFor(() => xWindows(/./).length > before, 5000, "the menu");
      await sleep(300);
      assert.equal(mainWindow(), undefined, "a right click does not bring the window forward");
      execFileSync("xdotool", ["key", "Escape"]);
      await sleep(300);

      execFileSync("xdotool", ["mousemove", cx, cy, "click", "1"]);
      await waitFor(mainWindow, 10000, "the main window after a left click");
    } finally {
      await stop(host);
      await stop(trayer);
      await bus.stop();
    }
  });

  test("with a watcher the item registers and no XEmbed icon is shown; Activate shows the window", async () => {
    const bus = await privateBus();
    const peers = await startPeers(bus, { watcher: true });
    const home = tempDir();
    const trayer = spawn("trayer", ["--edge", "top", "--SetDockType", "false"], { stdio: "ignore" });
    await sleep(500);
    const host = spawn(hostBinary, ["--hidden"], { env: hostEnv(home, bus), stdio: "ignore" });
    try {
      const { service } = await peers.events.wait((e) => e.event === "registered", { timeoutMs: 20000, what: "registration" });
      await sleep(500);
      assert.equal(trayIcon(), undefined);
      await gdbus(bus, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
      await waitFor(mainWindow, 10000, "the main window after Activate");
    } finally {
      await stop(host);
      await stop(trayer);
      await peers.stop();
      await bus.stop();
    }
  });
});
