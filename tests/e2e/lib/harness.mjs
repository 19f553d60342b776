// Test harness for end-to-end tests: starts the real orvane-server and the
// real host (web shell), and opens the host's pages in Debian's chromium.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, existsSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname, delimiter } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = process.env.ORVANE_BUILD_DIR ? resolve(process.env.ORVANE_BUILD_DIR) : join(repoRoot, "build");
export const hostBinary = join(buildDir, "src/orvane");
export const serverBinary = join(buildDir, "server/orvane-server");
/** Why a test that needs both binaries cannot run ("" when both are built). */
export const notBuilt = !existsSync(hostBinary)
  ? `host not built (${hostBinary})`
  : !existsSync(serverBinary)
    ? `orvane-server not built (${serverBinary})`
    : "";

export function tempDir(prefix = "orvane-e2e-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

/** Collects a child's stdout lines and lets a test wait for one. */
class Lines {
  constructor(stream) {
    this.all = [];
    this.waiters = [];
    createInterface({ input: stream }).on("line", (l) => {
      this.all.push(l);
      for (const w of [...this.waiters]) {
        const m = l.match(w.re);
        if (m) {
          m.line = this.all.length - 1;
          this.waiters.splice(this.waiters.indexOf(w), 1);
          clearTimeout(w.timer);
          w.resolve(m);
        }
      }
    });
  }
  /** Resolves with the match of the first line (past or future) matching re. */
  wait(re, timeoutMs = 20000, { after = 0 } = {}) {
    for (let i = after; i < this.all.length; i++) {
      const m = this.all[i].match(re);
      if (m) {
        m.line = i;
        return Promise.resolve(m);
      }
    }
    return new Promise((resolve, reject) => {
      const w = { re, resolve };
      w.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        reject(new Error(`no line matching ${re} within ${timeoutMs} ms; saw:\n${this.all.join("\n")}`));
      }, timeoutMs);
      this.waiters.push(w);
    });
  }
}

function exitPromise(proc) {
  return new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
}

/** Starts orvane-server on free loopback ports with a fresh data folder. */
export async function startServer({ demo = true, dataDir, env = {}, args = [] } = {}) {
  if (!existsSync(serverBinary)) throw new Error(`orvane-server not built at ${serverBinary}`);
  const dir = dataDir ?? tempDir("orvane-server-");
  const argv = ["--data", dir, "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0", ...(demo ? ["--demo"] : []), ...args];
  const proc = spawn(serverBinary, argv, {
    env: { ORVANE_SERVER_ARGON: "test", ...process.env, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = exitPromise(proc);
  const lines = new Lines(proc.stdout);
  const [, url] = await lines.wait(/^listening (https:\/\/\S+\/v1\/)$/, 60000);
  const adminMatch = await lines.wait(/^admin (http:\/\/\S+?)\/?$/, 5000).catch(() => null);
  const adminUrl = adminMatch ? adminMatch[1] : null;
  const server = {
    url,
    adminUrl,
    dataDir: dir,
    caFile: join(dir, "tls/ca.pem"),
    proc,
    lines,
    exited,
    async admin(method, path, body) {
      if (!adminUrl) throw new Error("the server printed no admin address");
      const res = await fetch(adminUrl + path, {
        method,
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
      });
      const text = await res.text();
      let json = null;
      try {
        json = text ? JSON.parse(text) : null;
      } catch {
        json = text;
      }
      return { status: res.status, body: json };
    },
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      const r = await exited;
      if (!dataDir) rmSync(dir, { recursive: true, force: true });
      return r;
    },
  };
  return server;
}

/**
 * Starts the host with its web shell. `serviceUrl`/`caFile` point it at a
 * server; `home` is a throw-away home folder unless given; `cwd` is the
 * directory it starts in; `binary` another build of the program (an AppImage).
 */
export async function startHost({ serviceUrl, caFile, args = [], env = {}, home, configDir, cwd, binary = hostBinary } = {}) {
  if (!existsSync(binary)) throw new Error(`orvane not built at ${binary}`);
  // A fresh home is a fresh install: entries an earlier host left in the
  // session's Secret Service (a device session, remembered two-step trust)
  // would otherwise make it start signed in to a service that may be gone.
  if (!home && !env.DBUS_SESSION_BUS_ADDRESS) forgetStoredSecrets();
  const h = home ?? tempDir("orvane-home-");
  const cfg = configDir ?? join(h, "config");
  mkdirSync(cfg, { recursive: true });
  const childEnv = {
    ...process.env,
    HOME: h,
    XDG_CONFIG_HOME: join(h, ".config"),
    XDG_DATA_HOME: join(h, ".local/share"),
    XDG_CACHE_HOME: join(h, ".cache"),
    ORVANE_CONFIG_DIR: cfg,
    NO_AT_BRIDGE: "1",
    ...(serviceUrl ? { ORVANE_SERVICE_URL: serviceUrl } : {}),
    ...(caFile ? { ORVANE_CA_FILE: caFile } : {}),
    ...env,
  };
  const proc = spawn(binary, ["--shell=web", "--listen=127.0.0.1:0", ...args], {
    env: childEnv,
    cwd,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const exited = exitPromise(proc);
  const lines = new Lines(proc.stdout);
  const windows = new Map();
  let controlUrl = null;
  let dialogCursor = 0;
  const host = {
    proc,
    lines,
    exited,
    home: h,
    configDir: cfg,
    /** The environment it runs in (a second start with it reaches this program). */
    env: childEnv,
    windows,
    get stderr() {
      return stderr;
    },
    /** Where the driver answers the shell's dialogs (known to no page). */
    get controlUrl() {
      return controlUrl;
    },
    async waitWindow(label, timeoutMs = 20000) {
      const esc = label.replace(/[-]/g, "\\-");
      const [, url] = await lines.wait(new RegExp(`^window ${esc} (\\S+)$`), timeoutMs);
      windows.set(label, url);
      return url;
    },
    /** Calls a command as that window's page would, without a browser. */
    async call(label, command, args = {}) {
      const url = windows.get(label) ?? (await host.waitWindow(label));
      const base = new URL(".", url);
      const res = await fetch(new URL(`ipc/${command}`, base), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: typeof args === "string" ? args : JSON.stringify(args),
      });
      return { status: res.status, body: await res.json().catch(() => null) };
    },
    /**
     * The next dialog the shell opened (a save dialog, the page's alert or
     * confirm), each taken once: {id, label, kind, text}.
     */
    async nextDialog(kind, timeoutMs = 20000) {
      const re = kind ? new RegExp(`^dialog (\\d+) (\\S+) (${kind}) (.*)$`) : /^dialog (\d+) (\S+) (\w+) (.*)$/;
      const m = await lines.wait(re, timeoutMs, { after: dialogCursor });
      dialogCursor = m.line + 1;
      return { id: m[1], label: m[2], kind: m[3], text: JSON.parse(m[4]) };
    },
    /** Answers a dialog: {path} chooses, {cancel: true} cancels, {fail: true} fails it; {ok} for a box. */
    async answerDialog(id, answer) {
      const res = await fetch(`${controlUrl}dialog/${id}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(answer),
      });
      if (res.status !== 204) throw new Error(`answering dialog ${id}: ${res.status}`);
    },
    /** Waits for the next save dialog, answers it, and resolves with the name it proposed. */
    async answerSave(answer) {
      const d = await host.nextDialog("save");
      await host.answerDialog(d.id, answer);
      return d.text;
    },
    /**
     * Starts the program a second time, as the same user with the same
     * configuration, with `words` in `cwd`; resolves with its exit code and
     * output once it has ended.
     */
    secondStart(words, { cwd: dir } = {}) {
      const second = spawn(hostBinary, ["--shell=web", ...words], { env: childEnv, cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
      let out = "";
      second.stdout.on("data", (d) => (out += d));
      second.stderr.on("data", (d) => (out += d));
      return exitPromise(second).then(({ code, signal }) => ({ code, signal, output: out }));
    },
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      const r = await exited;
      if (!home) rmSync(h, { recursive: true, force: true });
      return r;
    },
  };
  await lines.wait(/^listening /, 20000).catch((e) => {
    throw new Error(`${e.message}\nstderr:\n${stderr}`);
  });
  [, controlUrl] = await lines.wait(/^control (\S+)$/, 5000);
  return host;
}

/** Removes the program's own entries from the Secret Service of this session, if it has one. */
export function forgetStoredSecrets(env = process.env) {
  if (!env.DBUS_SESSION_BUS_ADDRESS) return;
  for (const account of ["cihaz-oturumu", "2fa-hatirla"])
    spawnSync("secret-tool", ["clear", "service", "Orvane Masaüstü", "account", account], { env, stdio: "ignore", timeout: 10000 });
}

export function findChromium() {
  if (process.env.ORVANE_CHROMIUM) return process.env.ORVANE_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  throw new Error("chromium not found on PATH (set ORVANE_CHROMIUM)");
}

/** Launches Debian's chromium through playwright-core. */
export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** Opens a page of the host in a fresh browser context. */
export async function openPage(browser, url, { colorScheme = "light", locale = "tr-TR" } = {}) {
  const context = await browser.newContext({ colorScheme, locale });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await page.goto(url);
  return { context, page, errors };
}

export function haveBinary(name) {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
