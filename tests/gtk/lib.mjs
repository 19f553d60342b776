// Shared pieces of the tests that drive the real GTK program: its environment,
// WebKitWebDriver and the calls on one of its sessions, the program driven
// against a demo server of its own, and questions to the X server.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { forgetStoredSecrets, hostBinary, serverBinary, startServer, tempDir } from "../e2e/lib/harness.mjs";
import { SETTINGS_KEY } from "../e2e/lib/mail.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const MAIN_PAGE = "orvane://localhost/index.html";

/**
 * Waits for the file preview's PDF, asked with `sync`, and resolves with where
 * its frame is and the address of the web view's PDF viewer loaded into it.
 * The frame holds the blob the page made (a refused navigation would leave it
 * on about:blank).
 */
export const pdfPreviewShown = (sync) =>
  waitFor(
    () =>
      sync(`const f = document.querySelector("iframe.file-preview-pdf");
        const d = f && f.contentDocument;
        const viewer = d && d.querySelector("iframe");
        return viewer ? {at: f.contentWindow.location.href, viewer: viewer.getAttribute("src")} : null;`),
    15000,
    "the PDF viewer in the preview",
    150,
  );

/** Closes the file preview with Escape, as a user would. */
export async function closePreview(sync) {
  await sync(`document.querySelector(".file-preview").dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", bubbles: true}));`);
  await waitFor(() => sync("return !document.querySelector('.file-preview')"), 5000, "the preview to close", 150);
}

/** Why the program cannot be driven here against a server of its own, or false. */
export const driverSkip =
  (!process.env.DISPLAY && "no DISPLAY (run under xvfb-run)") ||
  (!existsSync("/usr/bin/WebKitWebDriver") && "no WebKitWebDriver") ||
  (!existsSync(hostBinary) && `orvane not built at ${hostBinary}`) ||
  (!existsSync(serverBinary) && `orvane-server not built at ${serverBinary}`) ||
  false;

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

/** Ends what still runs of the programs started with `home` as their HOME (the driver started them). */
export async function endProgramsOf(home) {
  const mine = () =>
    readdirSync("/proc")
      .filter((d) => /^\d+$/.test(d))
      .filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`HOME=${home}`) && readFileSync(`/proc/${pid}/comm`, "latin1").trim() === "orvane";
        } catch {
          return false;
        }
      })
      .map(Number);
  for (let i = 0; i < 30 && mine().length; i++) await sleep(100);
  for (const pid of mine()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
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

/**
 * The calls a test makes on one driver session: a WebDriver request (`s`), a
 * script in the current window's page (`sync`; `run` gets `done` to call), an
 * element by CSS selector and a click on it, the host's `api` command as the
 * page calls it (answers `{status, body}`), waiting for a screen by name, and
 * loading the main page again with some local settings changed.
 */
export function sessionCalls(wd, session) {
  const s = (method, path, body) => wd(method, `/session/${session}${path}`, body);
  const sync = (script, ...args) => s("POST", "/execute/sync", { script, args });
  const run = (script, ...args) => s("POST", "/execute/async", { script: `const done = arguments[arguments.length - 1];\n${script}`, args });
  const element = async (css) => Object.values(await s("POST", "/element", { using: "css selector", value: css }))[0];
  const click = async (css) => s("POST", `/element/${await element(css)}/click`, {});
  const api = (method, path, body) =>
    run(
      `fetch(new URL("ipc/api", location.href), {method: "POST", headers: {"Content-Type": "application/json"},
         body: JSON.stringify({method: arguments[0], path: arguments[1], body: arguments[2], timeoutMs: 60000, lang: "tr"})})
        .then((r) => r.json()).then(done, (e) => done({status: 0, body: String(e)}));`,
      method,
      path,
      body ?? null,
    );
  // Each look is a driver round trip: a little slower than waitFor's default.
  const screen = (name) =>
    waitFor(
      () => sync("const s = document.querySelector('[data-screen]'); return s && s.getAttribute('data-screen');").then((got) => got === name),
      25000,
      `the ${name} screen`,
      150,
    );
  /** Merges `values` into the page's local settings and loads the main page again. */
  const reloadWith = async (values) => {
    await sync(
      `const s = JSON.parse(localStorage.getItem(arguments[0]) || "{}");
       localStorage.setItem(arguments[0], JSON.stringify({...s, ...arguments[1]}));`,
      SETTINGS_KEY,
      values,
    );
    await s("POST", "/url", { url: MAIN_PAGE });
  };
  return { s, sync, run, element, click, api, screen, reloadWith };
}

/**
 * A demo orvane-server and the program under a driver pointed at it, in a
 * fresh home, its main page open; with the session's calls (sessionCalls).
 * The device sessions go into this D-Bus session's keyring, which the GTK
 * tests share: it starts from none and `stop` leaves none behind.
 */
export async function startProgramRig(name, portFrom) {
  forgetStoredSecrets();
  const rig = {
    home: tempDir(`orvane-gtk-${name}-`),
    server: null,
    driver: null,
    session: null,
    async stop() {
      await rig.driver?.endSession(rig.session);
      rig.driver?.stop();
      // A program whose quit was held (work still pending) would stay on screen for the next test.
      await endProgramsOf(rig.home);
      await rig.server?.stop();
      forgetStoredSecrets();
      rmSync(rig.home, { recursive: true, force: true });
    },
  };
  try {
    rig.server = await startServer({ demo: true });
    rig.driver = await startDriver(programEnv(rig.home, { ORVANE_SERVICE_URL: rig.server.url, ORVANE_CA_FILE: rig.server.caFile }), portFrom);
    rig.session = await rig.driver.newSession();
    Object.assign(rig, sessionCalls(rig.driver.wd, rig.session));
    await rig.s("POST", "/url", { url: MAIN_PAGE });
  } catch (e) {
    await rig.stop().catch(() => {});
    throw e;
  }
  return rig;
}
