// Shared pieces of the end-to-end tests that need a Secret Service or a
// two-step code.
import { spawn } from "node:child_process";
import { createHmac } from "node:crypto";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { tempDir, serverBinary, hostBinary, haveBinary } from "./harness.mjs";

/** Why a test of the program, its server and a keyring cannot run here, or false. */
export const keyringSkip =
  [
    !existsSync(serverBinary) && `orvane-server not built at ${serverBinary}`,
    !existsSync(hostBinary) && `orvane not built at ${hostBinary}`,
    !haveBinary("dbus-run-session") && "dbus-run-session not installed",
    !haveBinary("gnome-keyring-daemon") && "gnome-keyring-daemon not installed",
  ]
    .filter(Boolean)
    .join("; ") || false;

/** A private session bus with an unlocked gnome-keyring; hosts share it across restarts. */
export async function startKeyring() {
  const dir = tempDir("orvane-keyring-");
  for (const d of ["home", "data", "config", "cache", "runtime"]) mkdirSync(join(dir, d), { recursive: true, mode: 0o700 });
  const env = {
    ...process.env,
    HOME: join(dir, "home"),
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_CACHE_HOME: join(dir, "cache"),
    XDG_RUNTIME_DIR: join(dir, "runtime"),
    NO_AT_BRIDGE: "1",
  };
  const script =
    "printf %s orvane-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null && " +
    'echo "bus $DBUS_SESSION_BUS_ADDRESS" && exec sleep 100000';
  const proc = spawn("dbus-run-session", ["--", "sh", "-c", script], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
  });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the keyring session did not start")), 20000);
    createInterface({ input: proc.stdout }).on("line", (l) => {
      if (l.startsWith("bus ")) {
        clearTimeout(timer);
        resolve(l.slice(4));
      }
    });
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: env.XDG_RUNTIME_DIR },
    stop() {
      try {
        process.kill(-proc.pid, "SIGTERM");
      } catch {}
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** RFC 6238 code (SHA-1, 30 s, 6 digits) of a base32 secret. */
export function totp(secretB32, now = Date.now()) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const c of secretB32.replace(/=+$/, "")) bits += alphabet.indexOf(c).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(now / 30000)));
  const h = createHmac("sha1", key).update(counter).digest();
  const o = h[h.length - 1] & 15;
  return String((h.readUInt32BE(o) & 0x7fffffff) % 1e6).padStart(6, "0");
}
