// notify_mail against a notification server of our own on a private session
// bus: what reaches the server, and what a click does. Each test starts its
// own bus (dbus-daemon); run: node --test tests/desktop/
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHost } from "../e2e/lib/harness.mjs";
import { waitFor } from "../gtk/lib.mjs";
import { privateBus, startPeers, hostEvents, sleep } from "./lib.mjs";

async function setup({ caps, notifications = true } = {}) {
  const bus = await privateBus();
  const peers = notifications ? await startPeers(bus, { notifications: true, caps }) : null;
  const host = await startHost({ args: ["--hidden"], env: bus.env });
  await host.waitWindow("main");
  return {
    bus,
    peers,
    host,
    async notify(args) {
      const before = peers ? peers.events.length : 0;
      const r = await host.call("main", "notify_mail", args);
      const note = r.status === 200 ? await peers.events.wait((e) => e.event === "notify", { after: before, what: "Notify" }) : null;
      return { r, note };
    },
    async stop() {
      await host.stop();
      if (peers) await peers.stop();
      await bus.stop();
    },
  };
}

describe("notify_mail", () => {
  let s;
  before(async () => (s = await setup()));
  after(() => s.stop());

  test("title and body are cut by characters and the body keeps its two lines", async () => {
    const astral = "😀".repeat(250); // four UTF-8 bytes each, one character each
    const cases = [
      { name: "one line", title: "Yeni posta", body: "Deniz: Toplantı", summary: "Yeni posta", text: "Deniz: Toplantı" },
      { name: "three lines", title: "t", body: "bir\niki\nüç", summary: "t", text: "bir\niki\nüç" },
      { name: "title of 250 astral characters", title: astral, body: "b", summary: "😀".repeat(200), text: "b" },
      { name: "title of 250 Turkish letters", title: "ğ".repeat(250), body: "b", summary: "ğ".repeat(200), text: "b" },
      { name: "body of 700 characters", title: "t", body: "ş".repeat(300) + "\n" + "ı".repeat(399), summary: "t",
        text: "ş".repeat(300) + "\n" + "ı".repeat(299) },
      { name: "empty body", title: "t", body: "", summary: "t", text: "" },
    ];
    for (const c of cases) {
      const { r, note } = await s.notify({ title: c.title, body: c.body, sound: null, target: null });
      assert.equal(r.status, 200, `${c.name}: ${JSON.stringify(r)}`);
      assert.equal(note.summary, c.summary, c.name);
      assert.equal(note.body, c.text, c.name);
      assert.equal(note.app_name, "Orvane", c.name);
      assert.equal(note.hints["desktop-entry"], "com.orvane.desktop", c.name);
      assert.ok(note.actions.includes("default"), `${c.name}: a click action`);
    }
  });

  test("the sound choice becomes a freedesktop sound name; silent suppresses sound", async () => {
    const cases = [
      [{ sound: "Mail" }, "message-new-email"],
      [{ sound: "IM" }, "message-new-instant"],
      [{ sound: "Reminder" }, "alarm-clock-elapsed"],
      [{ sound: "SMS" }, "message-new-sms"],
      [{ sound: "Default" }, "dialog-information"],
      [{ sound: "mail" }, "message-new-email"], // the comparison is exact: unknown names give Mail
      [{ sound: null }, "message-new-email"],
      [{}, "message-new-email"],
      [{ sound: "silent" }, null],
    ];
    for (const [extra, sound] of cases) {
      const { r, note } = await s.notify({ title: "t", body: "b", target: null, ...extra });
      assert.equal(r.status, 200, JSON.stringify(extra));
      assert.equal(note.hints["sound-name"] ?? null, sound, JSON.stringify(extra));
      assert.equal(note.hints["suppress-sound"] ?? false, sound === null, JSON.stringify(extra));
    }
  });

  test("a click brings the main window forward and hands back the checked target", async () => {
    const events = await hostEvents(s.host, "main", ["notification-open"]);
    const cases = [
      [{ account: "acc-1234", folder: "INBOX/İş", uid: 42 }, { account: "acc-1234", folder: "INBOX/İş", uid: 42 }],
      [{ account: "a".repeat(64), folder: "inbox" }, { account: "a".repeat(64), folder: "inbox", uid: null }],
      [{ account: "acc-1234", folder: "sent", uid: null, extra: 1 }, { account: "acc-1234", folder: "sent", uid: null }],
      [{ account: "acc-123", folder: "inbox", uid: 1 }, null], // 7 characters
      [{ account: "a".repeat(65), folder: "inbox" }, null],
      [{ account: "acc_12345", folder: "inbox" }, null],
      [{ account: "acc-1234", folder: "ç".repeat(200) }, { account: "acc-1234", folder: "ç".repeat(200), uid: null }], // 400 bytes
      [{ account: "acc-1234", folder: "ç".repeat(200) + "x" }, null], // 401 bytes
      [null, null],
    ];
    for (const [target, payload] of cases) {
      const { r, note } = await s.notify({ title: "t", body: "b", sound: null, target });
      assert.equal(r.status, 200, JSON.stringify(target));
      const lineMark = s.host.lines.all.length;
      const eventMark = events.events.length;
      s.peers.send({ cmd: "invoke", id: note.id, action: "default" });
      await s.host.lines.wait(/^focused main$/, 5000, { after: lineMark });
      const e = await events.wait((ev) => events.events.indexOf(ev) >= eventMark);
      assert.equal(e.name, "notification-open");
      assert.deepEqual(e.payload, payload, JSON.stringify(target));
      if (payload) assert.deepEqual(Object.keys(e.payload), ["account", "folder", "uid"]);
    }
    events.close();
  });

  test("a target without account or folder is refused before anything is shown", async () => {
    for (const target of [{ folder: "inbox" }, { account: "acc-1234" }, { account: 12345678, folder: "inbox" },
                          { account: "acc-1234", folder: "inbox", uid: -1 }, { account: "acc-1234", folder: "inbox", uid: "5" }]) {
      const before = s.peers.events.length;
      const r = await s.host.call("main", "notify_mail", { title: "t", body: "b", sound: null, target });
      assert.notEqual(r.status, 200, JSON.stringify(target));
      assert.match(r.body.error, /^Geçersiz komut bağımsız değişkenleri/);
      await sleep(100);
      assert.equal(s.peers.events.items.slice(before).filter((e) => e.event === "notify").length, 0);
    }
  });
});

describe("the window shell's notification operations", () => {
  let s;
  before(async () => (s = await setup()));
  after(() => s.stop());

  const op = (name, args = {}) => s.host.call("main", `shell.notification.${name}`, args);
  const activeIds = async () => (await op("get_active")).body.map((n) => n.id);

  test("notify, show and batch reach the notification server as plain notifications", async () => {
    for (const name of ["notify", "show"]) {
      const before = s.peers.events.length;
      const r = await op(name, { title: `${name} başlık`, body: "gövde" });
      assert.equal(r.status, 200, JSON.stringify(r));
      const note = await s.peers.events.wait((e) => e.event === "notify", { after: before, what: "Notify" });
      assert.equal(r.body, note.id, "the answer is the server's id");
      assert.equal(note.summary, `${name} başlık`);
      assert.equal(note.body, "gövde");
      assert.equal(note.app_name, "Orvane");
      assert.equal(note.hints["sound-name"], undefined, "no new-mail sound");
    }
    const before = s.peers.events.length;
    const r = await op("batch", { notifications: [{ title: "bir" }, { title: "iki", body: "b" }] });
    assert.equal(r.status, 200, JSON.stringify(r));
    const first = await s.peers.events.wait((e) => e.event === "notify", { after: before });
    const second = await s.peers.events.wait((e) => e.event === "notify" && e.id !== first.id, { after: before });
    assert.deepEqual(r.body, [first.id, second.id]);
    assert.deepEqual([first.summary, second.summary], ["bir", "iki"]);
  });

  test("get_active follows the server; remove_active and cancel close through the bus", async () => {
    const a = (await op("notify", { title: "a" })).body;
    const b = (await op("notify", { title: "b" })).body;
    const c = (await op("notify", { title: "c" })).body;
    const active = (await op("get_active")).body;
    assert.deepEqual(active.find((n) => n.id === a), { id: a, title: "a", body: "" });
    assert.ok([a, b, c].every((id) => active.some((n) => n.id === id)));

    for (const [name, id] of [["remove_active", a], ["cancel", b]]) {
      const before = s.peers.events.length;
      assert.equal((await op(name, { ids: [id] })).status, 200);
      await s.peers.events.wait((e) => e.event === "close-request" && e.id === id, { after: before, what: `CloseNotification ${id}` });
      assert.ok(!(await activeIds()).includes(id), `${name} ${id}`);
    }
    // Closed on the desktop's side (the user dismissed it): no longer active either.
    s.peers.send({ cmd: "close", id: c });
    await waitFor(async () => !(await activeIds()).includes(c), 5000, "the dismissed notification to leave the list");
    assert.deepEqual((await op("get_pending")).body, []);
  });
});

test("a server that reads body markup gets the body escaped", async () => {
  const s = await setup({ caps: "actions,body,body-markup" });
  try {
    const { note } = await s.notify({ title: "A <b> & B", body: "Konu: <i>1 & 2</i>\nikinci", sound: null, target: null });
    assert.equal(note.summary, "A <b> & B"); // the title is plain text for every server
    assert.equal(note.body, "Konu: &lt;i&gt;1 &amp; 2&lt;/i&gt;\nikinci");
  } finally {
    await s.stop();
  }
});

test("without a notification service the call fails with its own text", async () => {
  const s = await setup({ notifications: false });
  try {
    const r = await s.host.call("main", "notify_mail", { title: "t", body: "b", sound: "Mail", target: null });
    assert.equal(r.status, 400);
    assert.equal(r.body.error, "Bildirim gösterilemedi");
  } finally {
    await s.stop();
  }
});
