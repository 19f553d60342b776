// The host's own share of memory in the GTK window: its PSS (the web
// processes not counted) once the demo inbox is open, and again after the
// page has had 100 `api` calls in flight at once and the host has gone
// quiet (a burst leaves its connections open for reuse, which the goal
// allows for). Several runs; medians.
//   scripts/in-session.sh xvfb-run -a -s "-screen 0 1600x1000x24" node bench/host/gtk_host_memory.mjs [runs=3]
// Needs WebKitWebDriver; ORVANE_BUILD_DIR picks the build. Prints one ROW line.
import { readdirSync, readFileSync } from "node:fs";
import { startProgramRig, sleep } from "../../tests/gtk/lib.mjs";
import { DENIZ, signIn } from "../../tests/e2e/lib/mail.mjs";

const runs = Number(process.argv[2] ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The program's process under the driver (the one with this home).
function hostPid(home) {
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (readFileSync(`/proc/${d}/comm`, "latin1").trim() !== "orvane") continue;
      if (readFileSync(`/proc/${d}/environ`, "latin1").split("\0").includes(`HOME=${home}`)) return Number(d);
    } catch {}
  }
  throw new Error("the program's process is not running");
}
const pss = (pid) => Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m)[1]) / 1024;
const threads = (pid) => readdirSync(`/proc/${pid}/task`).length;

const inbox = [];
const loaded = [];
let threadCount = 0;
for (let i = 0; i < runs; i++) {
  const rig = await startProgramRig("host-memory", 6100 + 20 * i);
  try {
    const deniz = await signIn(rig.api, DENIZ);
    await rig.reloadWith({ activeAccount: deniz, language: "tr" });
    await rig.screen("mail");
    await sleep(2000);
    const pid = hostPid(rig.home);
    inbox.push(pss(pid));
    const answered = await rig.run(
      `const call = () => fetch(new URL("ipc/api", location.href), {method: "POST", headers: {"Content-Type": "application/json"},
         body: JSON.stringify({method: "GET", path: "/v1/accounts/" + arguments[0] + "/messages?folder=inbox", body: null})}).then((r) => r.json());
       Promise.all(Array.from({length: 100}, call)).then((all) => done(all.filter((a) => a.status === 200).length));`,
      deniz,
    );
    if (answered !== 100) throw new Error(`only ${answered} of 100 calls answered 200`);
    await sleep(2000);
    loaded.push(pss(pid));
    threadCount = threads(pid);
  } finally {
    await rig.stop();
  }
}
const [a, b] = [median(inbox), median(loaded)];
console.log(`host PSS (median of ${runs}): ${a.toFixed(1)} MiB with the inbox open, ${b.toFixed(1)} MiB after 100 calls in flight; ${threadCount} threads`);
console.log(`ROW ${JSON.stringify({ row: "GTK host PSS after 100 api", figure: Number(b.toFixed(1)), baseline: Number(a.toFixed(1)), unit: "MiB", goal: "≤+10 MiB", met: b - a <= 10 })}`);
