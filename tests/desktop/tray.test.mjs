// The tray icon as a StatusNotifierItem, its dbusmenu menu and the launcher
// count, against a StatusNotifierWatcher of our own on a private session bus
// (web shell; the GTK shell's XEmbed icon is in tray-gtk.test.mjs).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHost } from "../e2e/lib/harness.mjs";
import { privateBus, startPeers, hostEvents, gdbus, getProperty, watchLauncher, sleep } from "./lib.mjs";

const ITEM = "org.kde.StatusNotifierItem";

async function tooltip(bus, name) {
  const out = await getProperty(bus, name, "/StatusNotifierItem", ITEM, "ToolTip");
  const m = out.match(/^\(<\('', @a\(iiay\) \[\], '(.*)', ''\)>,\)$/);
  assert.ok(m, out);
  return m[1];
}

/** The menu's top-level entries as [{ id, label, type }]. */
async function menu(bus, name) {
  const out = await gdbus(bus, name, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  return [...out.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)].map((m) => ({
    id: Number(m[1]),
    // gdbus quotes a text that holds an apostrophe with double quotes.
    label: (m[2].match(/'label': <(?:'([^']*)'|"([^"]*)")>/) ?? []).slice(1).find((x) => x !== undefined),
    type: (m[2].match(/'type': <'([^']*)'>/) ?? [])[1],
  }));
}

const click = (bus, name, id) =>
  gdbus(bus, name, "/MenuBar", "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");

describe("tray item on a StatusNotifierWatcher", () => {
  let bus, peers, host, name;
  before(async () => {
    bus = await privateBus();
    peers = await startPeers(bus, { watcher: true });
    host = await startHost({ args: ["--hidden"], env: bus.env });
    await host.waitWindow("main");
    const reg = await peers.events.wait((e) => e.event === "registered", { what: "the item's registration" });
    name = reg.service;
  });
  after(async () => {
    await host.stop();
    await peers.stop();
    await bus.stop();
  });

  test("registers with the watcher and shows the tray image with the tooltip Orvane", async () => {
    assert.equal(name, `${ITEM}-${host.proc.pid}-1`);
    assert.equal(await tooltip(bus, name), "Orvane");
    const id = await getProperty(bus, name, "/StatusNotifierItem", ITEM, "Id");
    assert.equal(id, "(<'com.orvane.desktop'>,)");
    const pixmap = await getProperty(bus, name, "/StatusNotifierItem", ITEM, "IconPixmap");
    const m = pixmap.match(/^\(<\[\(32, 32, (?:b'|\[byte )/);
    assert.ok(m, pixmap.slice(0, 80));
    const menuPath = await getProperty(bus, name, "/StatusNotifierItem", ITEM, "Menu");
    assert.equal(menuPath, "(<objectpath '/MenuBar'>,)");
  });

  test("left click brings the main window forward; the other buttons do nothing", async () => {
    let mark = host.lines.all.length;
    for (const method of ["ContextMenu", "SecondaryActivate"]) await gdbus(bus, name, "/StatusNotifierItem", `${ITEM}.${method}`, "10", "10");
    await gdbus(bus, name, "/StatusNotifierItem", `${ITEM}.Scroll`, "1", "vertical");
    await sleep(300);
    assert.deepEqual(host.lines.all.slice(mark).filter((l) => / main$/.test(l)), []);
    await gdbus(bus, name, "/StatusNotifierItem", `${ITEM}.Activate`, "10", "10");
    await host.lines.wait(/^shown main$/, 5000, { after: mark });
    await host.lines.wait(/^focused main$/, 5000, { after: mark });
  });

  test("the menu holds the three items and a separator; each does its part", async () => {
    const items = await menu(bus, name);
    assert.deepEqual(
      items.map((i) => i.label ?? i.type),
      ["Orvane'i aç", "Yeni posta", "separator", "Çıkış"],
    );
    const byLabel = Object.fromEntries(items.filter((i) => i.label).map((i) => [i.label, i.id]));
    const events = await hostEvents(host, "main", ["tray-compose", "quit-requested"]);

    let mark = host.lines.all.length;
    await click(bus, name, byLabel["Orvane'i aç"]);
    await host.lines.wait(/^focused main$/, 5000, { after: mark });

    mark = host.lines.all.length;
    await click(bus, name, byLabel["Yeni posta"]);
    await host.lines.wait(/^focused main$/, 5000, { after: mark });
    await events.wait((e) => e.name === "tray-compose" && e.payload === null);

    // Work still pending: the gate brings the window forward and asks the pages.
    assert.equal((await host.call("main", "set_pending_work", { on: true })).status, 200);
    mark = host.lines.all.length;
    await click(bus, name, byLabel["Çıkış"]);
    await events.wait((e) => e.name === "quit-requested");
    await host.lines.wait(/^focused main$/, 5000, { after: mark });
    assert.equal(host.proc.exitCode, null);
    events.close();

    // Nothing pending: the program ends with exit code 0.
    assert.equal((await host.call("main", "set_pending_work", { on: false })).status, 200);
    await click(bus, name, byLabel["Çıkış"]);
    const { code } = await host.exited;
    assert.equal(code, 0);
  });
});

test("set_unread: tooltip and launcher count for each case", async () => {
  const bus = await privateBus();
  const peers = await startPeers(bus, { watcher: true });
  const launcher = await watchLauncher(bus);
  const host = await startHost({ args: ["--hidden"], env: bus.env });
  try {
    await host.waitWindow("main");
    const { service } = await peers.events.wait((e) => e.event === "registered");
    const image = Array.from({ length: 4096 }, (_, i) => (i % 4 === 3 ? 255 : 200));
    const cases = [
      // count, badge, overlay → tooltip, count shown on the launcher
      [0, true, image, "Orvane", false],
      [5, false, image, "Orvane — 5 okunmamış", false],
      [5, true, image.slice(1), "Orvane — 5 okunmamış", false],
      [5, true, null, "Orvane — 5 okunmamış", false],
      [5, true, image, "Orvane — 5 okunmamış", true],
      [150, true, image, "Orvane — 150 okunmamış", true],
      [4294967295, true, image, "Orvane — 4294967295 okunmamış", true],
    ];
    let index = 0;
    for (const [count, badge, overlay, text, visible] of cases) {
      const r = await host.call("main", "set_unread", { count, badge, overlay });
      assert.equal(r.status, 200, JSON.stringify(r));
      assert.equal(r.body, null);
      const u = await launcher.next(index++);
      assert.deepEqual(u, { uri: "application://com.orvane.desktop.desktop", count, visible }, `count ${count}`);
      assert.equal(await tooltip(bus, service), text);
    }
    // A launcher that starts later asks for the current state.
    const q = await gdbus(bus, `:${(await gdbus(bus, "org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetNameOwner", service)).match(/':(.*)'/)[1]}`,
      "/com/orvane/desktop/LauncherEntry", "com.canonical.Unity.LauncherEntry.Query");
    assert.match(q, /'count': <int64 4294967295>, 'count-visible': <true>/);
  } finally {
    await host.stop();
    await launcher.stop();
    await peers.stop();
    await bus.stop();
  }
});

test("a watcher that appears after start-up still gets the item", async () => {
  const bus = await privateBus();
  const host = await startHost({ args: ["--hidden"], env: bus.env });
  let peers;
  try {
    await host.waitWindow("main");
    await sleep(300);
    peers = await startPeers(bus, { watcher: true });
    const reg = await peers.events.wait((e) => e.event === "registered", { what: "a late registration" });
    assert.equal(reg.service, `${ITEM}-${host.proc.pid}-1`);
  } finally {
    await host.stop();
    if (peers) await peers.stop();
    await bus.stop();
  }
});
