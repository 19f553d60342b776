// Shared pieces of the tests that drive the real GTK program: its environment,
// WebKitWebDriver, and questions to the X server.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { hostBinary } from "../e2e/lib/harness.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const MAIN_PAGE = "orvane://localhost/index.html";

/** The program's environment with `home` as its home and config folder, plus `extra`. */
export function programEnv(home, extra = {}) {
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
    ...extra,
  };
}

/** Waits until `fn` (sync or async) gives something truthy; throws naming `what` after `timeoutMs`. */
export async function waitFor(fn, timeoutMs, what, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await sleep(everyMs);
  }
}

/**
 * A WebKitWebDriver on a free-ish port with the program's environment; `wd`
 * speaks its protocol (a driver error becomes a thrown Error), `newSession`
 * starts the program under it with --automation.
 */
export async function startDriver(env, portFrom) {
  const port = portFrom + Math.floor(Math.random() * 500);
  const proc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 50; i++) {
    try {
      await fetch(base + "/status");
      break;
    } catch {
      await sleep(100);
    }
  }
  const wd = async (method, path, body) => {
    const res = await fetch(base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error) throw new Error(`${method} ${path}: ${json.value.error} ${json.value.message}`);
    return json.value;
  };
  return {
    proc,
    base,
    wd,
    async newSession() {
      const s = await wd("POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: hostBinary, args: ["--automation"] } } },
      });
      return s.sessionId;
    },
    async endSession(id) {
      if (id) await fetch(`${base}/session/${id}`, { method: "DELETE" }).catch(() => {});
    },
    stop() {
      proc.kill("SIGTERM");
    },
  };
}

/** Viewable X windows whose line in `xwininfo -tree` matches `re`, with size and absolute position. */
export function xWindows(re) {
  return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => re.test(l))
    .map((l) => {
      const m = l.match(/^\s*(0x[0-9a-f]+).*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      if (!m) return null;
      let info = "";
      try {
        info = execFileSync("xwininfo", ["-id", m[1]], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
      } catch {
        return null; // gone between the two questions
      }
      if (!/Map State: IsViewable/.test(info)) return null;
      return { id: m[1], width: +m[2], height: +m[3], x: +m[4], y: +m[5] };
    })
    .filter(Boolean);
}

/** The same, for windows titled exactly `title`. */
export const xWindowsTitled = (title) => xWindows(new RegExp(`"${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}"`));
