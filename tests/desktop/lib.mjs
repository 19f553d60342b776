// Helpers for the desktop-integration tests: a private session bus per test,
// the Python peers (notification server, StatusNotifierWatcher), gdbus and
// dbus-monitor on that bus, and the host's event stream.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { promisify } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const execFileP = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Lines of a child's stream, with waiting for one that passes a test. */
class Stream {
  constructor(stream, parse = (l) => l) {
    this.items = [];
    this.waiters = [];
    createInterface({ input: stream }).on("line", (l) => {
      let v;
      try {
        v = parse(l);
      } catch {
        return;
      }
      this.items.push(v);
      for (const w of [...this.waiters]) {
        if (w.pred(v)) {
          this.waiters.splice(this.waiters.indexOf(w), 1);
          clearTimeout(w.timer);
          w.resolve(v);
        }
      }
    });
  }
  /** Resolves with the first item from index `after` on that passes pred. */
  wait(pred, { after = 0, timeoutMs = 5000, what = "an item" } = {}) {
    for (let i = after; i < this.items.length; i++) if (pred(this.items[i])) return Promise.resolve(this.items[i]);
    return new Promise((resolve, reject) => {
      const w = { pred, resolve };
      w.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        reject(new Error(`timed out waiting for ${what}; saw:\n${this.items.map((i) => JSON.stringify(i)).join("\n")}`));
      }, timeoutMs);
      this.waiters.push(w);
    });
  }
  get length() {
    return this.items.length;
  }
}

function stopChild(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  const done = new Promise((r) => proc.on("exit", r));
  proc.kill("SIGTERM");
  return done;
}

// A session bus that starts no services of its own: nothing on the machine
// (a keyring, a real notification daemon) joins in, and nothing writes into
// the real home.
const busConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=${tmpdir()}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`;

/** A private session bus of its own: { address, env, stop() }. */
export async function privateBus() {
  const config = join(mkdtempSync(join(tmpdir(), "orvane-bus-")), "session.conf");
  writeFileSync(config, busConfig);
  const proc = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const lines = new Stream(proc.stdout);
  const address = await lines.wait((l) => l.startsWith("unix:"), { what: "the bus address" });
  return { address, env: { DBUS_SESSION_BUS_ADDRESS: address }, stop: () => stopChild(proc) };
}

/** The Python peers on `bus`: notifications and/or a watcher. */
export async function startPeers(bus, { notifications = false, watcher = false, caps } = {}) {
  const args = [join(here, "peers.py")];
  if (notifications) args.push("--notifications");
  if (watcher) args.push("--watcher");
  if (caps !== undefined) args.push(`--caps=${caps}`);
  const proc = spawn("/usr/bin/python3", args, { env: { ...process.env, ...bus.env }, stdio: ["pipe", "pipe", "inherit"] });
  const events = new Stream(proc.stdout, JSON.parse);
  await events.wait((e) => e.event === "ready", { what: "the peers" });
  return {
    events,
    send: (cmd) => proc.stdin.write(JSON.stringify(cmd) + "\n"),
    stop: () => stopChild(proc),
  };
}

/** gdbus on the private bus; resolves with its standard output. */
export async function gdbus(bus, dest, path, method, ...args) {
  const { stdout } = await execFileP(
    "gdbus",
    ["call", "--address", bus.address, "--dest", dest, "--object-path", path, "--method", method, "--", ...args],
    { encoding: "utf8" },
  );
  return stdout.trim();
}

export const getProperty = (bus, dest, path, iface, name) =>
  gdbus(bus, dest, path, "org.freedesktop.DBus.Properties.Get", iface, name);

/** The launcher-entry Update signals on the bus, as { uri, count, visible }. */
export async function watchLauncher(bus) {
  const proc = spawn("dbus-monitor", ["--address", bus.address, "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const updates = [];
  let block = null;
  const waiters = [];
  const flush = () => {
    if (!block) return;
    const text = block.join("\n");
    block = null;
    const uri = text.match(/string "(application:\/\/[^"]+)"/);
    const count = text.match(/string "count"\s+variant\s+int64 (-?\d+)/);
    const visible = text.match(/string "count-visible"\s+variant\s+boolean (true|false)/);
    if (!uri || !count || !visible) return;
    const u = { uri: uri[1], count: Number(count[1]), visible: visible[1] === "true" };
    updates.push(u);
    for (const w of [...waiters]) if (updates.length > w.after) (waiters.splice(waiters.indexOf(w), 1), w.resolve(updates[w.after]));
  };
  createInterface({ input: proc.stdout }).on("line", (l) => {
    if (/^signal /.test(l)) {
      flush();
      block = /member=Update/.test(l) ? [] : null;
    } else if (block) {
      block.push(l);
      // A block ends with the closing bracket of its property array.
      if (/^   \]$/.test(l)) flush();
    }
  });
  await sleep(300); // let the monitor become active
  return {
    updates,
    /** The update at position `index` (0 first), once it has come. */
    next(index, timeoutMs = 5000) {
      if (updates.length > index) return Promise.resolve(updates[index]);
      return new Promise((resolve, reject) => {
        const w = { after: index, resolve };
        waiters.push(w);
        setTimeout(() => reject(new Error(`no launcher update #${index}; saw ${JSON.stringify(updates)}`)), timeoutMs);
      });
    },
    stop: () => stopChild(proc),
  };
}

/** The host events delivered to one window of the web shell. */
export async function hostEvents(host, label, names) {
  for (const event of names) {
    const r = await host.call(label, "shell.event.listen", { event });
    if (r.status !== 200) throw new Error(`listen ${event}: ${JSON.stringify(r)}`);
  }
  const url = host.windows.get(label) ?? (await host.waitWindow(label));
  const controller = new AbortController();
  const res = await fetch(new URL("events", new URL(".", url)), { signal: controller.signal });
  const events = [];
  const waiters = [];
  (async () => {
    const decoder = new TextDecoder();
    let buf = "";
    try {
      for await (const chunk of res.body) {
        buf += decoder.decode(chunk, { stream: true });
        let i;
        while ((i = buf.indexOf("\n\n")) >= 0) {
          const block = buf.slice(0, i);
          buf = buf.slice(i + 2);
          const name = block.match(/^event: (.*)$/m);
          const data = block.match(/^data: (.*)$/m);
          if (!name) continue;
          const e = { name: name[1], payload: data ? JSON.parse(data[1]) : undefined };
          events.push(e);
          for (const w of [...waiters]) if (w.pred(e)) (waiters.splice(waiters.indexOf(w), 1), w.resolve(e));
        }
      }
    } catch {}
  })();
  return {
    events,
    wait(pred, timeoutMs = 5000) {
      const found = events.find(pred);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        waiters.push({ pred, resolve });
        setTimeout(() => reject(new Error(`no such host event; saw ${JSON.stringify(events)}`)), timeoutMs);
      });
    },
    close: () => controller.abort(),
  };
}
