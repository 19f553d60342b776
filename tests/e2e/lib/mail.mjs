// Shared pieces of the end-to-end tests (and benchmarks) that work with the
// demo accounts: the service called through the host, sign-in, the mail
// screen with local settings, a new message in a compose panel, and waiting
// for the service to catch up; the hostile mail files and a tracker that
// records what anything fetched.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer, startHost, launchBrowser, openPage } from "./harness.mjs";

export const DENIZ = { email: "deniz@orvane.test", password: "Deniz-Demo-2026" };
export const EKIN = { email: "ekin@orvane.test", password: "Ekin-Demo-2026" };

/** Where the page keeps its local settings (active account, undo delay, …). */
export const SETTINGS_KEY = "orvane.desktop.settings.v1";
/** Where the page notes the last inbox uid it has seen, per account. */
export const LAST_UID_KEY = "orvane.desktop.lastUid";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Calls the service through the host, as the main window's page would:
 * resolves with the service's answer `{status, body}` ({status: 0} when the
 * host gave none).
 */
export function hostApi(host) {
  return async (method, path, body) => {
    const r = await host.call("main", "api", { method, path, body: body ?? null, timeoutMs: 60000, lang: "tr" });
    return r.body ?? { status: 0 };
  };
}

/**
 * Signs `who` in on the host's device session and marks the first-run wizard
 * as seen (it would stand over the mail screen); resolves with the account id.
 * `extra` adds to the sign-in body (a platform, another device name).
 */
export async function signIn(api, who, extra = {}) {
  const r = await api("POST", "/v1/accounts", { ...who, deviceName: "x", supportsTotp: true, ...extra });
  assert.equal(r.status, 201, JSON.stringify(r));
  const id = r.body.account.id;
  await api("PUT", `/v1/accounts/${id}/user-prefs`, { welcomeSeen: true });
  return id;
}

/** Calls fn every 250 ms until it gives a truthy value or ms have passed; resolves with its last value. */
export async function waitFor(fn, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v || Date.now() > end) return v;
    await sleep(250);
  }
}

/** A folder's first page of messages; a failed listing fails the caller rather than reading as empty. */
export async function listMessages(api, id, folder = "inbox") {
  const r = await api("GET", `/v1/accounts/${id}/messages?folder=${folder}`);
  assert.equal(r.status, 200, `listing ${folder}: ${JSON.stringify(r)}`);
  assert.ok(Array.isArray(r.body?.items), `listing ${folder}: ${JSON.stringify(r.body)}`);
  return r.body.items;
}
export const findBySubject = async (api, id, subject, folder = "inbox") =>
  (await listMessages(api, id, folder)).filter((m) => m.subject === subject);
export const countBySubject = async (api, id, subject, folder = "inbox") => (await findBySubject(api, id, subject, folder)).length;

/**
 * A demo server, a host pointed at it with its main window up, a browser, and
 * `accounts` signed in on the host (their ids in `ids`, in that order);
 * `serverEnv` adds to the server's environment.
 * What started is stopped again when a later step fails.
 */
export async function startMailRig({ accounts = [DENIZ, EKIN], hostOptions = {}, serverEnv = {} } = {}) {
  const rig = {
    server: null,
    host: null,
    browser: null,
    api: null,
    ids: [],
    async stop() {
      await rig.browser?.close();
      await rig.host?.stop();
      await rig.server?.stop();
    },
  };
  try {
    rig.server = await startServer({ demo: true, env: serverEnv });
    rig.host = await startHost({ serviceUrl: rig.server.url, caFile: rig.server.caFile, ...hostOptions });
    await rig.host.waitWindow("main");
    rig.api = hostApi(rig.host);
    rig.browser = await launchBrowser();
    for (const who of accounts) rig.ids.push(await signIn(rig.api, who));
  } catch (e) {
    await rig.stop().catch(() => {});
    throw e;
  }
  return rig;
}

/**
 * The main window's page in a fresh browser context, with `settings` written
 * into the page's local settings before it loads again; resolves once the mail
 * screen stands, with what openPage gives.
 */
export async function mailPage(browser, host, settings) {
  const opened = await openPage(browser, host.windows.get("main"));
  await opened.page.addInitScript(
    ([key, values]) => {
      const s = JSON.parse(localStorage.getItem(key) || "{}");
      localStorage.setItem(key, JSON.stringify({ ...s, ...values }));
    },
    [SETTINGS_KEY, settings],
  );
  await opened.page.reload();
  await opened.page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
  return opened;
}

/**
 * The list row whose text holds `text`, scrolled into the list first: the list
 * draws only the rows near its view, so a row further down is not in the page
 * until the list is scrolled to it.
 */
export async function listRow(page, text) {
  const row = page.locator(".list-scroll .row", { hasText: text }).first();
  const scroller = page.locator(".list-scroll");
  await page.locator(".list-scroll .row").first().waitFor();
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  for (let step = 0; step < 200; step++) {
    if (await row.count()) return row;
    const moved = await scroller.evaluate((el) => {
      const before = el.scrollTop;
      el.scrollBy({ top: Math.max(1, el.clientHeight - 40) });
      return el.scrollTop !== before;
    });
    // At the end with no such row: wait for it as a plain locator would (it may still arrive).
    if (!moved) break;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
  return row;
}

/**
 * Opens an inbox message in a window of its own (the host's open_message_window), and that
 * window's page in the browser context given; resolves with {win, label}.
 */
export async function openMessageWindowPage(host, context, account, uid) {
  const seen = host.lines.all.length;
  const r = await host.call("main", "open_message_window", { q: `${account}|inbox|${uid}` });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const [, label, url] = await host.lines.wait(/^window (msg-\d+) (\S+\?msg=\S+)$/, 20000, { after: seen });
  host.windows.set(label, url);
  const win = await context.newPage();
  await win.goto(url);
  await win.locator("[data-screen=message-window]").waitFor({ timeout: 20000 });
  return { win, label };
}

/** Opens a new compose panel; `selector` picks the new panel among those open (the last match). */
export async function openPanel(page, selector = ".compose-panel") {
  await page.locator("button.new-message").click();
  const panel = page.locator(selector).last();
  await panel.waitFor();
  return panel;
}

/** Fills the subject and types the text into the panel's editor. */
export async function write(page, panel, subject, body) {
  await panel.getByLabel("Konu", { exact: true }).fill(subject);
  await panel.getByLabel("Posta metni").click();
  await page.keyboard.type(body);
}

/** A new message in a compose panel, not sent yet: `to` (when given) becomes a chip in Kime. */
export async function newMessage(page, { to, subject, body }, selector) {
  const panel = await openPanel(page, selector);
  if (to) {
    await panel.getByLabel("Kime", { exact: true }).fill(to);
    await panel.getByLabel("Kime", { exact: true }).press("Enter");
  }
  await write(page, panel, subject, body);
  return panel;
}

/** A message as delivered from outside, to Deniz unless told: plain text, or HTML when `html` is given. */
export function eml({
  subject,
  from = "Ayşe Kaya <ayse@ornek.test>",
  to = DENIZ.email,
  date = new Date().toUTCString(),
  id = Math.random().toString(36).slice(2),
  body = "Merhaba",
  html,
}) {
  const type = html === undefined ? "text/plain" : "text/html";
  return `From: ${from}\r\nTo: ${to}\r\nSubject: ${subject}\r\nDate: ${date}\r\nMessage-ID: <${id}@ornek.test>\r\nMIME-Version: 1.0\r\nContent-Type: ${type}; charset=utf-8\r\n\r\n${html ?? body}\r\n`;
}

/** The hostile and remote-content mail files of the tests. */
export const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), "../fixtures/mail");

/** A loopback server that records every request it gets (the "tracker"). */
export async function startTracker() {
  const hits = [];
  const srv = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { "Content-Type": "image/png", "Access-Control-Allow-Origin": "*" });
    res.end();
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${srv.address().port}`, hits, stop: () => new Promise((r) => srv.close(r)) };
}

/** A fixture with the tracker's address, dated now so that it comes first in a newest-first list. */
export function fixture(name, tracker) {
  return readFileSync(join(FIXTURES, name), "utf8")
    .replaceAll("{{TRACKER}}", tracker.url)
    .replace(/^Date: .*$/m, `Date: ${new Date().toUTCString()}`);
}
