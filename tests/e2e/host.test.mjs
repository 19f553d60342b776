// The host spine end to end: the real host's web shell serving the real page
// to Debian's chromium.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { startHost, launchBrowser, openPage, hostBinary, tempDir } from "./lib/harness.mjs";

describe("web shell in chromium", () => {
  let host, browser, url;
  before(async () => {
    host = await startHost();
    url = await host.waitWindow("main");
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test("the page loads under its policy and the bridge round-trips", async () => {
    const { page, context, errors } = await openPage(browser, url);
    const resp = await page.request.get(url);
    const csp = resp.headers()["content-security-policy"];
    assert.match(csp, /script-src 'self' 'nonce-[A-Za-z0-9+/=]+' 'sha256-/);
    assert.match(csp, /connect-src http:\/\/127\.0\.0\.1:\d+\/w\/main\/[0-9a-f]+\/ipc\/ /);
    assert.match(csp, /object-src 'none'; base-uri 'none'; form-action 'none'/);
    await page.locator("[data-screen]").first().waitFor({ timeout: 15000 });
    // A command and an event make the round trip through the host: the page
    // listens, emits to every window, and its own stream carries it back.
    const trip = await page.evaluate(async () => {
      const base = new URL(".", location.href);
      const call = (cmd, args) =>
        fetch(new URL(`ipc/${cmd}`, base), { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) }).then((r) => r.json());
      const version = await call("shell.app.version", {});
      const got = new Promise((resolve) => {
        const es = new EventSource(new URL("events", base));
        es.addEventListener("msgwin-reply", (e) => {
          es.close();
          resolve(JSON.parse(e.data));
        });
        es.onopen = async () => {
          await call("shell.event.listen", { event: "msgwin-reply" });
          await call("shell.event.emit", { event: "msgwin-reply", payload: { from: "main", n: 1, text: "çğış" } });
        };
      });
      return { version, event: await got };
    });
    assert.deepEqual(trip, { version: "1.0.50", event: { from: "main", n: 1, text: "çğış" } });
    // A script without the nonce does not run.
    const ran = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const s = document.createElement("script");
      s.textContent = "window.__injected = 1";
      document.head.append(s);
      await new Promise((r) => setTimeout(r, 100));
      return { injected: window.__injected ?? null, violations };
    });
    assert.equal(ran.injected, null);
    assert.ok(ran.violations.some((v) => v.startsWith("script-src")), JSON.stringify(ran.violations));
    // The page cannot reach the network itself.
    const blocked = await page.evaluate(() =>
      fetch("https://127.0.0.1:9/").then(
        () => "reached",
        () => "blocked",
      ),
    );
    assert.equal(blocked, "blocked");
    assert.deepEqual(errors.filter((e) => !/Content Security Policy|127\.0\.0\.1:9|Failed to load resource/.test(e)), []);
    await context.close();
  });

  test("two loads get two nonces", async () => {
    const a = await fetch(url);
    const b = await fetch(url);
    const nonce = (r) => r.headers.get("content-security-policy").match(/'nonce-([^']+)'/)[1];
    const na = nonce(a);
    const nb = nonce(b);
    assert.notEqual(na, nb);
    assert.ok((await a.text()).includes(`nonce="${na}"`));
    assert.ok((await b.text()).includes(`nonce="${nb}"`));
  });

  test("commands: results, refusals and the page-permission table", async () => {
    const { page, context } = await openPage(browser, url);
    const call = (cmd, args) =>
      page.evaluate(
        async ([cmd, args]) => {
          const r = await fetch(new URL(`ipc/${cmd}`, new URL(".", location.href)), {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: typeof args === "string" ? args : JSON.stringify(args),
          });
          return { status: r.status, body: await r.json() };
        },
        [cmd, args],
      );
    const cases = [
      ["has_busy_windows", {}, 200, false],
      ["shell.app.version", {}, 200, "1.0.50"],
      ["Has_busy_windows", {}, 404, null],
      ["no_such_command", {}, 404, null],
      ["set_pending_work", { on: "yes" }, 422, null],
      ["set_pending_work", {}, 422, null],
      ["set_pending_work", "not json", 422, null],
      ["set_unread", { count: -1, badge: true, overlay: null }, 422, null],
      ["shell.window.set_title", { title: "x" }, 403, null],
      ["open_message_window", { q: "a b" }, 400, null],
      ["close_message_window", {}, 200, null],
      ["take_launch_requests", "not json", 422, null],
      ["message_window_open", { label: "main" }, 200, false],
      ["save_bytes", { filename: "a.txt" }, 422, null],
      ["save_bytes", { filename: 7, base64: "" }, 422, null],
      ["open_external", { url: "http://a" }, 400, null],
      ["open_external", { url: "HTTPS://Example.invalid/Yol" }, 200, null],
    ];
    for (const [cmd, args, status, result] of cases) {
      const r = await call(cmd, args);
      assert.equal(r.status, status, `${cmd} ${JSON.stringify(args)} → ${JSON.stringify(r)}`);
      if (status === 200) assert.deepEqual(r.body, result, cmd);
      else assert.equal(typeof r.body.error, "string", cmd);
    }
    assert.equal((await call("open_message_window", { q: "a b" })).body.error, "Geçersiz istek");
    assert.equal((await call("open_external", { url: "https://a b" })).body.error, "Bu bağlantı açılamaz");
    await host.lines.wait(/^external HTTPS:\/\/Example\.invalid\/Yol$/, 5000);
    await context.close();
  });

  test("navigation away from the program does not happen; external links go to the system", async () => {
    const { page, context } = await openPage(browser, url);
    await page.locator("[data-screen]").first().waitFor({ timeout: 15000 });
    const external = [];
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => {
      external.push(route.request().url());
      route.abort();
    });
    await page.evaluate(() => {
      const a = document.createElement("a");
      a.href = "https://example.invalid/phish";
      a.id = "plain";
      a.textContent = "plain";
      document.body.append(a);
      const b = document.createElement("a");
      b.href = "https://example.invalid/news";
      b.target = "_blank";
      b.id = "blank";
      b.textContent = "blank";
      document.body.append(b);
    });
    const before = page.url();
    await page.click("#plain");
    await page.waitForTimeout(300);
    assert.equal(page.url(), before);
    assert.equal(await page.evaluate(() => window.open("https://example.invalid/")), null);
    await page.click("#blank");
    await host.lines.wait(/^external https:\/\/example\.invalid\/news$/, 5000);
    assert.deepEqual(external, []);
    assert.equal(context.pages().length, 1);
    await context.close();
  });

  test("requests with a foreign origin or host, or a wrong secret, are refused", async () => {
    const base = new URL(".", url);
    const post = (path, headers) =>
      fetch(new URL(path, base), { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: "{}" });
    assert.equal((await post("ipc/has_busy_windows", { Origin: "https://evil.example" })).status, 403);
    assert.equal((await post("ipc/has_busy_windows", { Origin: base.origin })).status, 200);
    const wrong = url.replace(/\/w\/main\/[0-9a-f]+\//, "/w/main/" + "0".repeat(48) + "/");
    assert.equal((await fetch(wrong)).status, 404);
    assert.equal((await fetch(new URL("ipc/has_busy_windows", new URL(".", wrong)), { method: "POST", body: "{}" })).status, 404);
  });
});

describe("start-up and ending", () => {
  const cases = [
    { args: ["--hidden"], shown: false },
    { args: ["mailto:a@b.test", "--hidden", "--x"], shown: false },
    { args: ["--hiddenx"], shown: true },
    { args: ["--HIDDEN"], shown: true },
    { args: [], shown: true },
  ];
  for (const c of cases) {
    test(`arguments ${JSON.stringify(c.args)} → main window ${c.shown ? "shown" : "hidden"}`, async () => {
      const host = await startHost({ args: c.args });
      try {
        await host.waitWindow("main");
        await host.call("main", "has_busy_windows");
        // The start-up hook has run once the first command answers.
        assert.equal(host.lines.all.includes("shown main"), c.shown, host.lines.all.join("\n"));
      } finally {
        await host.stop();
      }
    });
  }

  test("a configuration that cannot be built ends the program with 101", async () => {
    const proc = spawn(hostBinary, ["--shell=web", "--listen=127.0.0.1:0"], {
      env: { ...process.env, ORVANE_SERVICE_URL: "http://plain.example/v1/", ORVANE_CONFIG_DIR: tempDir() },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    proc.stdout.on("data", (d) => (out += d));
    const code = await new Promise((r) => proc.on("exit", r));
    assert.equal(code, 101);
    assert.doesNotMatch(out, /^window /m);
  });

  test("quit_now ends with 0; the close button hides to the tray, then closes through the gate", async () => {
    let host = await startHost();
    await host.waitWindow("main");
    const base = new URL(".", host.windows.get("main"));
    const close = () => fetch(new URL("close", base), { method: "POST" });
    await close();
    await host.lines.wait(/^hidden main$/);
    assert.equal(host.proc.exitCode, null);
    // With close-to-tray off and work pending the gate refuses and brings the window forward.
    await host.call("main", "set_close_to_tray", { enabled: false });
    await host.call("main", "set_pending_work", { on: true });
    const seen = host.lines.all.length;
    await close();
    await host.lines.wait(/^shown main$/, 5000, { after: seen });
    assert.equal(host.proc.exitCode, null);
    await host.call("main", "set_pending_work", { on: false });
    await close();
    assert.equal((await host.exited).code, 0);
    await host.stop();

    host = await startHost();
    await host.waitWindow("main");
    await host.call("main", "set_pending_work", { on: true });
    await host.call("main", "quit_now").catch(() => {});
    assert.equal((await host.exited).code, 0);
    await host.stop();
  });
});
