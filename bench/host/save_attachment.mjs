// Saving a 40 MiB attachment through the host: the time from the call to its
// answer (the dialog answered at once) and the host's peak memory, which
// shows whether the download streams to disk or is held in memory; then one
// save_bytes of the same size for comparison.
//   ORVANE_BUILD_DIR=build node bench/host/save_attachment.mjs [runs]
// Needs build/server/orvane-server and build/src/orvane.
import { readFileSync, statSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { startServer, startHost, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { DENIZ, hostApi, signIn } from "../../tests/e2e/lib/mail.mjs";

const runs = Number(process.argv[2] ?? 5);
const SIZE = 40 * 1024 * 1024;

// Peak and current resident memory of a process, in MiB.
function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))[1]);
  return { peak: kib("VmHWM") / 1024, now: kib("VmRSS") / 1024 };
}

function bigMessage() {
  const b = "sinir-bench";
  const body = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 4) body.writeUInt32LE((i * 2654435761) >>> 0, i);
  const b64 = body.toString("base64").replace(/.{76}/g, "$&\r\n");
  return (
    `From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: Büyük ek\r\nDate: ${new Date().toUTCString()}\r\n` +
    `MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="${b}"\r\n\r\n--${b}\r\n` +
    `Content-Type: text/plain\r\n\r\nEk.\r\n--${b}\r\nContent-Type: application/octet-stream; name="arsiv.bin"\r\n` +
    `Content-Disposition: attachment; filename="arsiv.bin"\r\nContent-Transfer-Encoding: base64\r\n\r\n${b64}\r\n--${b}--\r\n`
  );
}

const server = await startServer();
const home = tempDir("orvane-bench-home-");
const host = await startHost({ serviceUrl: server.url, caFile: server.caFile, home });
try {
  await host.waitWindow("main");
  const account = await signIn(hostApi(host), DENIZ);
  const d = await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, bigMessage());
  if (d.status !== 200) throw new Error(`deliver: ${JSON.stringify(d)}`);
  const dir = join(home, "kayit");
  mkdirSync(dir);
  const before = memory(host.proc.pid);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const target = join(dir, `arsiv-${i}.bin`);
    const start = performance.now();
    const pending = host.call("main", "save_attachment", { account, folder: "inbox", uid: d.body.uid, index: 0, filename: "arsiv.bin" });
    await host.answerSave({ path: target });
    const r = await pending;
    times.push(performance.now() - start);
    if (r.body !== target || statSync(target).size !== SIZE) throw new Error(`save failed: ${JSON.stringify(r)}`);
    rmSync(target);
  }
  const after = memory(host.proc.pid);
  // For comparison, the same size saved from the page (save_bytes): it comes
  // through the bridge as Base64 in JSON, so the host must hold it whole.
  const bytesTarget = join(dir, "sayfa.bin");
  const bytesStart = performance.now();
  const pending = host.call("main", "save_bytes", { filename: "sayfa.bin", base64: Buffer.alloc(SIZE, 1).toString("base64") });
  await host.answerSave({ path: bytesTarget });
  const saved = await pending;
  const bytesMs = performance.now() - bytesStart;
  if (saved.body !== bytesTarget) throw new Error(`save_bytes failed: ${JSON.stringify(saved)}`);
  const afterBytes = memory(host.proc.pid);
  times.sort((a, b) => a - b);
  console.log(`saving a 40 MiB attachment, ${runs} runs`);
  console.log(`  time (ms): median ${times[Math.floor(runs / 2)].toFixed(0)}, min ${times[0].toFixed(0)}, max ${times[runs - 1].toFixed(0)}`);
  console.log(`  host resident memory (MiB): before ${before.now.toFixed(1)} (peak ${before.peak.toFixed(1)}), ` +
    `after ${after.now.toFixed(1)}, peak ${after.peak.toFixed(1)}; peak rise ${(after.peak - before.peak).toFixed(1)} for a ${SIZE / 1048576} MiB file`);
  console.log(`save_bytes of the same size from the page: ${bytesMs.toFixed(0)} ms, host peak ${afterBytes.peak.toFixed(1)} MiB ` +
    `(rise ${(afterBytes.peak - after.peak).toFixed(1)})`);
} finally {
  await host.stop();
  await server.stop();
}
