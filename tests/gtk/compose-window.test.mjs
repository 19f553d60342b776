// A compose panel moves into a compose window of its own in the real GTK
// program, driven by WebKitWebDriver under Xvfb against a real orvane-server:
// Deniz writes to Ekin in the main window, clicks "Ayrı pencerede aç", the
// host opens a second top-level window that the driver can switch to, the
// window is named after the subject, and its send reaches Ekin's inbox. A
// message window the host opens is reachable by the driver too. Run inside a
// D-Bus session with a keyring (scripts/in-session.sh).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { haveBinary } from "../e2e/lib/harness.mjs";
import { DENIZ, EKIN, signIn } from "../e2e/lib/mail.mjs";
import { closePreview, driverSkip, MAIN_PAGE, pdfPreviewShown, sleep, startProgramRig, waitFor as waitUntil } from "./lib.mjs";

// Polls a little slower than the default: each look is a driver round trip.
const waitFor = (fn, timeoutMs, what) => waitUntil(fn, timeoutMs, what, 150);

const skip =
  driverSkip ||
  (!haveBinary("xdotool") && "xdotool not installed") ||
  (!haveBinary("xprop") && "xprop not installed") ||
  false;

const ENTER = "\uE007";

/** The UTF-8 names of the viewable top-level X windows whose name matches `pattern` (a regular expression). */
function xWindowNames(pattern) {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", pattern], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  const names = [];
  for (const id of ids) {
    try {
      const out = execFileSync("xprop", ["-id", id, "-notype", "_NET_WM_NAME"], {
        encoding: "utf8",
        env: { ...process.env, LC_ALL: "C.UTF-8" },
        stdio: ["ignore", "pipe", "ignore"],
      });
      const m = out.match(/^_NET_WM_NAME = "(.*)"$/m);
      if (m) names.push(m[1].replace(/\\(.)/g, "$1"));
    } catch {
      // gone between the two questions
    }
  }
  return names;
}

describe("GTK window: a compose panel in a compose window of its own", { skip }, () => {
  let rig, deniz, ekin, mainHandle;
  let s, run, sync, element, click, api, screen, reloadWith;
  const type = async (css, text) => s("POST", `/element/${await element(css)}/value`, { text });
  const handles = () => s("GET", "/window/handles");
  const switchTo = (handle) => s("POST", "/window", { handle });
  const bySubject = async (id, folder, subject) =>
    ((await api("GET", `/v1/accounts/${id}/messages?folder=${folder}`)).body.items ?? []).filter((m) => m.subject === subject);

  before(async () => {
    rig = await startProgramRig("compose", 5400);
    ({ s, run, sync, element, click, api, screen, reloadWith } = rig);
    mainHandle = await s("GET", "/window");
    deniz = await signIn(api, DENIZ);
    ekin = await signIn(api, EKIN);
    // Deniz in front, Turkish texts whatever the machine's locale, and no undo delay.
    await reloadWith({ activeAccount: deniz, undoSeconds: 0, language: "tr" });
    await screen("mail");
  });
  after(() => rig?.stop());

  test("Ayrı pencerede aç opens a second window named after the subject, whose send reaches Ekin", async () => {
    const subject = `Ayrı pencere çğış ${Date.now()}`;
    const title = `${subject} — Orvane`;
    await click("button.new-message");
    await waitFor(() => sync("return !!document.querySelector('.compose-panel input[aria-label=\"Kime\"]')"), 10000, "the compose panel");
    await type('.compose-panel input[aria-label="Kime"]', EKIN.email + ENTER);
    await type(".compose-panel .compose-subject input", subject);
    assert.deepEqual(await handles(), [mainHandle]);

    await click('.compose-panel button[title="Ayrı pencerede aç"]');
    const all = await waitFor(async () => ((await handles()).length === 2 ? handles() : null), 20000, "a second window handle");
    const composeHandle = all.find((h) => h !== mainHandle);
    assert.ok(composeHandle, JSON.stringify(all));

    await switchTo(composeHandle);
    assert.match(await s("GET", "/url"), /^orvane:\/\/localhost\/index\.html\?compose=[0-9a-f]{32}$/);
    await screen("compose-window");
    const shown = await waitFor(
      () =>
        sync(`const p = document.querySelector(".compose-panel.fill");
          const ed = p && p.querySelector('[aria-label="Posta metni"]');
          if (!ed || !ed.getClientRects().length) return null;
          return {subject: p.querySelector(".compose-subject input").value, to: p.textContent.includes(arguments[0])};`, EKIN.email),
      25000,
      "the panel filling the compose window",
    );
    assert.deepEqual(shown, { subject, to: true });
    // Named after the subject: the page's title and the X window's own name.
    await waitFor(async () => (await s("GET", "/title")) === title, 10000, "the page title");
    const names = await waitFor(() => {
      const n = xWindowNames("Ayrı pencere");
      return n.includes(title) && n;
    }, 10000, "the X window's name");
    assert.deepEqual(names, [title]);

    // The panel has left the main window.
    await switchTo(mainHandle);
    await waitFor(() => sync("return document.querySelectorAll('.compose-panel').length === 0"), 10000, "the panel to leave the main window");

    await switchTo(composeHandle);
    await click(".compose-panel.fill .compose-foot button.primary");
    // With its only panel sent, the compose window closes itself.
    await waitFor(async () => {
      const h = await handles();
      return h.length === 1 && h[0] === mainHandle;
    }, 20000, "the compose window to close");
    await switchTo(mainHandle);
    await waitFor(async () => (await bySubject(ekin, "inbox", subject)).length, 20000, "the message in Ekin's inbox");
    await sleep(1000);
    assert.equal((await bySubject(ekin, "inbox", subject)).length, 1, "delivered once");
    assert.equal((await bySubject(deniz, "sent", subject)).length, 1);
    assert.deepEqual(xWindowNames("Ayrı pencere"), []);
  });

  test("a PDF attached to a panel opens in the window's own PDF viewer in the preview", async () => {
    await switchTo(mainHandle);
    await click("button.new-message");
    await waitFor(() => sync("return !!document.querySelector('.compose-panel')"), 10000, "the compose panel");
    // Dropped as a file: a one-page PDF that says "Merhaba PDF".
    await sync(`const pdf = "%PDF-1.4\\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\\n" +
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\\n" +
        "4 0 obj<</Length 44>>stream\\nBT /F1 24 Tf 20 100 Td (Merhaba PDF) Tj ET\\nendstream endobj\\n" +
        "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\\ntrailer<</Root 1 0 R>>\\n%%EOF\\n";
      const dt = new DataTransfer();
      dt.items.add(new File([pdf], "teklif.pdf", {type: "application/pdf"}));
      const panel = document.querySelector(".compose-panel");
      panel.dispatchEvent(new DragEvent("dragenter", {bubbles: true, dataTransfer: dt}));
      panel.dispatchEvent(new DragEvent("drop", {bubbles: true, cancelable: true, dataTransfer: dt}));`);
    await waitFor(() => sync(`return !!document.querySelector('.compose-panel button[aria-label="Önizle: teklif.pdf"]')`), 10000, "the attachment row");
    await click('.compose-panel button[aria-label="Önizle: teklif.pdf"]');
    const shown = await pdfPreviewShown(sync);
    assert.match(shown.at, /^blob:orvane:\/\/localhost\//);
    assert.match(shown.viewer, /pdf/i);
    await closePreview(sync);
    await click('.compose-panel button[title="Kapat"]');
    // The panel holds an attachment: it asks before throwing it away.
    await waitFor(
      () => sync(`const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Kaydetmeden kapat");
        if (b) b.click();
        return !document.querySelector(".compose-panel");`),
      10000,
      "the panel to close",
    );
  });

  test("a message window the host opens is a window the driver can switch to", async () => {
    await switchTo(mainHandle);
    const [first] = (await api("GET", `/v1/accounts/${deniz}/messages?folder=inbox`)).body.items ?? [];
    assert.ok(first, "Deniz's demo inbox has a message");
    const q = `${deniz}|inbox|${first.uid}`;
    const opened = await run(
      `fetch(new URL("ipc/open_message_window", location.href), {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify({q: arguments[0]})})
        .then((r) => done(r.status));`,
      q,
    );
    assert.equal(opened, 200);
    const two = await waitFor(async () => ((await handles()).length === 2 ? handles() : null), 20000, "the message window's handle");
    await switchTo(two.find((h) => h !== mainHandle));
    assert.equal(await s("GET", "/url"), `${MAIN_PAGE}?msg=${encodeURIComponent(q)}`);
    await screen("message-window");
    await switchTo(mainHandle);
  });
});
