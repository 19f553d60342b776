// Real-world mail nobody here wrote: the 47 messages of Python's own MIME test corpus (Debian's
// libpython3.11-testsuite), delivered through `orvane-server deliver`, listed, and opened one
// after another in the reading pane in chromium. What each must show is read from the same
// files by Python's email package: the text of its text parts (in the body or in an attached
// message's body) and the names of its files, which must be downloadable.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startServer, startHost, launchBrowser, notBuilt, serverBinary } from "./lib/harness.mjs";
import { hostApi, signIn, mailPage, waitFor } from "./lib/mail.mjs";

const PY = "/usr/bin/python3";
const corpusDir = (() => {
  const r = spawnSync(PY, ["-c", "import os, test.test_email as t; print(os.path.dirname(t.__file__))"], { encoding: "utf8" });
  const dir = r.status === 0 ? join(r.stdout.trim(), "data") : "";
  return dir && existsSync(join(dir, "msg_01.txt")) ? dir : "";
})();

// For each message: the file, whether it has Subject and Date headers, a line of ASCII text of
// every text part a reader shows (of an alternative only its last plain part, and none when it
// has HTML; no attachments), and the file names of its parts.
const ORACLE = String.raw`
import email, glob, json, os, re, sys
from email import policy
SKIP = {"text/html", "text/rfc822-headers", "text/calendar", "text/vcard", "text/x-vcard", "text/csv", "text/xml",
        "text/rtf", "text/richtext", "text/enriched", "text/directory", "text/tab-separated-values"}
def snippet(payload):
    text = payload.decode("ascii", "ignore") if isinstance(payload, bytes) else payload
    for line in text.splitlines():
        line = " ".join(line.split())
        if len(re.findall(r"[A-Za-z]", line)) >= 4 and all(32 <= ord(c) < 127 for c in line):
            return line[:30]
    return None
out = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "msg_*.txt"))):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=policy.compat32)
    texts, files = [], []
    def visit(m, shown):
        if m.is_multipart():
            parts = m.get_payload()
            if m.get_content_type() == "multipart/alternative":
                # One form is shown: the HTML when there is one (its text is not checked here),
                # else the last plain text.
                plains = [p for p in parts if not p.is_multipart() and p.get_content_type() == "text/plain"]
                rich = any(p.get_content_type() == "text/html" for p in parts)
                for p in parts:
                    visit(p, shown and (p not in plains or (p is plains[-1] and not rich)))
            elif m.get_content_type() != "message/external-body":  # a reference to data kept elsewhere
                for p in parts:
                    visit(p, shown)
            return
        if m.get_filename():
            files.append(m.get_filename())
        ctype, disp = m.get_content_type(), m.get_content_disposition()
        textual = ctype.startswith("text/") and ctype not in SKIP
        # A multipart whose boundary never comes is all text.
        textual = textual or (m.get_content_maintype() == "multipart" and isinstance(m.get_payload(), str))
        if shown and textual and disp != "attachment":
            s = snippet(m.get_payload(decode=True) if ctype.startswith("text/") else m.get_payload())
            if s:
                texts.append(s)
    visit(msg, True)
    out.append({"file": os.path.basename(path), "subject": bool((msg["subject"] or "").strip()),
                "date": msg["date"] is not None, "texts": texts, "files": files})
print(json.dumps(out))
`;

const squeeze = (s) => s.replace(/\s+/g, " ");

// Boundary tricks that RFC 2046 lets parsers split differently (Python and GMime do): an inner
// multipart that reuses the outer boundary (msg_15), and text with boundary lines followed by
// blanks, which RFC 2046 counts as boundaries (msg_38). Their body must show, not every line.
const AMBIGUOUS = new Set(["msg_15.txt", "msg_38.txt"]);

describe("the MIME test corpus", { skip: notBuilt || (!corpusDir && "libpython3.11-testsuite is not installed") || false }, () => {
  const who = { email: "korpus@orvane.test", password: "Korpus-Parola-2026" };
  let server, host, api, browser, id;
  const delivered = []; // {file, uid, expect}

  before(async () => {
    server = await startServer({ demo: false });
    assert.equal((await server.admin("POST", "/accounts", { email: who.email, password: who.password })).status, 201);
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    api = hostApi(host);
    browser = await launchBrowser();
    id = await signIn(api, who);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
  });

  test("every message is accepted, listed and readable with its text and files", async () => {
    const oracle = spawnSync(PY, ["-c", ORACLE, corpusDir], { encoding: "utf8" });
    assert.equal(oracle.status, 0, oracle.stderr);
    const expected = JSON.parse(oracle.stdout);
    assert.equal(expected.length, 47);

    const start = Date.now();
    for (const e of expected) {
      const r = spawnSync(serverBinary, ["deliver", "--data", server.dataDir, "--to", who.email], {
        input: readFileSync(join(corpusDir, e.file)),
        encoding: "utf8",
      });
      assert.equal(r.status, 0, `${e.file} was refused: ${r.stderr}`);
      delivered.push({ ...e, uid: JSON.parse(r.stdout).uid });
    }

    const listed = [];
    for (let cursor = null; ; ) {
      const r = await api("GET", `/v1/accounts/${id}/messages?folder=inbox${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`);
      assert.equal(r.status, 200, JSON.stringify(r.body));
      listed.push(...r.body.items.map((m) => m.uid));
      cursor = r.body.nextCursor;
      if (!cursor) break;
    }
    assert.deepEqual([...listed].sort((a, b) => a - b), delivered.map((d) => d.uid).sort((a, b) => a - b));

    const byUid = new Map(delivered.map((d) => [d.uid, d]));
    const { page, context } = await mailPage(browser, host, {});
    const rows = page.locator(".list-scroll .row");
    await rows.first().click();
    const problems = [];
    const selectedUid = async () => Number(await page.locator(".list-scroll .row.selected").getAttribute("data-uid"));
    let uid = 0;
    for (let n = 0; n < delivered.length; n++) {
      const before = uid;
      if (n > 0) await page.keyboard.press("ArrowDown");
      uid = await waitFor(async () => {
        const u = await selectedUid();
        return u !== before ? u : 0;
      });
      const want = byUid.get(uid);
      assert.ok(want, `row ${n} has uid ${uid}`);
      const pane = page.locator(`article.message[data-uid="${uid}"]`);
      await pane.waitFor({ timeout: 15000 });
      // The text of the body and of every attached message's body, once all of it is there.
      let missing = want.texts;
      await waitFor(async () => {
        const bodies = await pane.locator("iframe.body-frame").evaluateAll((fs) => fs.map((f) => f.contentDocument?.body?.innerText ?? "").join("\n"));
        const all = squeeze(bodies + " " + (await pane.innerText()));
        missing = AMBIGUOUS.has(want.file) ? (bodies.trim() ? [] : ["any text"]) : want.texts.filter((s) => !all.includes(squeeze(s)));
        return missing.length === 0;
      }, 10000);
      if (missing.length) problems.push(`${want.file}: the pane does not show ${JSON.stringify(missing)}`);
      if (!want.subject) assert.equal(await pane.getAttribute("aria-label"), "(konu yok)", want.file);

      const d = await api("GET", `/v1/accounts/${id}/message?folder=INBOX&uid=${uid}`);
      assert.equal(d.status, 200, want.file);
      if (!want.date) {
        const at = Date.parse(d.body.date);
        assert.ok(at >= start - 1000 && at <= Date.now() + 1000, `${want.file}: no Date header, shown at ${d.body.date}`);
      }
      const names = d.body.attachments.map((a) => a.filename);
      for (const f of want.files) if (!names.includes(f)) problems.push(`${want.file}: no attachment named ${f} (has ${JSON.stringify(names)})`);
      for (const a of d.body.attachments) {
        const got = await api("GET", `/v1/accounts/${id}/attachment?folder=INBOX&uid=${uid}&index=${a.index}`);
        if (got.status !== 200) problems.push(`${want.file}: attachment ${a.index} (${a.filename}) answers ${got.status}`);
      }
    }
    assert.deepEqual(problems, []);
    await context.close();
  });
});
