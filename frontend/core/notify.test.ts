// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
const hostHandlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
let shell = "web";
vi.mock("./bridge", () => ({
  invoke: (...a: unknown[]) => invoke(...a),
  listen: async (event: string, h: (e: { event: string; payload: unknown }) => void) => {
    hostHandlers.set(event, h);
    return () => hostHandlers.delete(event);
  },
  shellKind: () => shell,
}));

import { notify, onNotificationOpen, type NoteTarget } from "./notify";
import { updateSettings } from "./settings";

/** The page's notification interface as the browser offers it, recording what is shown. */
class PageNotification {
  static permission: NotificationPermission = "default";
  static answer: NotificationPermission = "granted";
  static asked = 0;
  static shown: PageNotification[] = [];
  static async requestPermission() {
    PageNotification.asked++;
    PageNotification.permission = PageNotification.answer;
    return PageNotification.answer;
  }
  onclick: (() => void) | null = null;
  closed = false;
  constructor(
    public title: string,
    public options: NotificationOptions,
  ) {
    PageNotification.shown.push(this);
  }
  close() {
    this.closed = true;
  }
}

beforeEach(() => {
  invoke.mockReset();
  shell = "web";
  PageNotification.permission = "default";
  PageNotification.answer = "granted";
  PageNotification.asked = 0;
  PageNotification.shown = [];
  vi.stubGlobal("Notification", PageNotification);
  updateSettings({ notifySound: "Mail" });
});
afterEach(() => vi.unstubAllGlobals());

describe("notify in the desktop host", () => {
  it.each<[string, unknown, NoteTarget | null | undefined, Record<string, unknown>]>([
    ["the sound setting and a target of one message", "IM", { account: "acc-1234", folder: "inbox", uid: 9 }, { sound: "IM", target: { account: "acc-1234", folder: "inbox", uid: 9 } }],
    ["a target without uid sends uid null", "silent", { account: "acc-1234", folder: "quarantine" }, { sound: "silent", target: { account: "acc-1234", folder: "quarantine", uid: null } }],
    ["no target", "SMS", undefined, { sound: "SMS", target: null }],
    ["an unset sound is Mail", "", null, { sound: "Mail", target: null }],
  ])("%s", async (_n, sound, target, args) => {
    updateSettings({ notifySound: sound as string });
    invoke.mockResolvedValue(null);
    await notify("deniz@orvane.test", "Ayşe\nSelam", { target });
    expect(invoke.mock.calls).toEqual([["notify_mail", { title: "deniz@orvane.test", body: "Ayşe\nSelam", ...args }]]);
    expect(PageNotification.shown).toEqual([]);
  });

  it.each<[string, NotificationPermission, NotificationPermission, number, number]>([
    ["asks for permission, then shows a plain notification", "default", "granted", 1, 1],
    ["already permitted: shows without asking", "granted", "granted", 0, 1],
    ["refused permission: nothing, and no rejection", "default", "denied", 1, 0],
  ])("a refused notify_mail falls back: %s", async (_n, before, answer, asked, shown) => {
    PageNotification.permission = before;
    PageNotification.answer = answer;
    invoke.mockRejectedValue("Bildirim gösterilemedi");
    await expect(notify("t", "b", { target: { account: "acc-1234", folder: "inbox", uid: 1 } })).resolves.toBeUndefined();
    expect(PageNotification.asked).toBe(asked);
    expect(PageNotification.shown.map((n) => [n.title, n.options])).toEqual(shown ? [["t", { body: "b" }]] : []);
  });

  it("rejects only when the fallback fails too", async () => {
    vi.stubGlobal("Notification", undefined);
    invoke.mockRejectedValue("Bildirim gösterilemedi");
    await expect(notify("t", "b")).rejects.toBeTruthy();
  });
});

describe("notify in an ordinary browser", () => {
  beforeEach(() => (shell = ""));

  it("shows nothing and asks nothing without an earlier permission", async () => {
    await notify("t", "b");
    expect(PageNotification.asked).toBe(0);
    expect(PageNotification.shown).toEqual([]);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("with permission: silent for the silent sound, the tag, and a click hands the target to every listener", async () => {
    PageNotification.permission = "granted";
    const focus = vi.spyOn(window, "focus").mockImplementation(() => {});
    updateSettings({ notifySound: "silent" });
    const got: NoteTarget[][] = [[], []];
    const stops = got.map((list) => onNotificationOpen((t) => list.push(t)));
    await notify("t", "b", { target: { account: "acc-1234", folder: "quarantine" }, tag: "q-acc-1234" });
    const [n] = PageNotification.shown;
    expect(n.options).toEqual({ body: "b", silent: true, tag: "q-acc-1234" });
    n.onclick!();
    expect(n.closed).toBe(true);
    expect(focus).toHaveBeenCalled();
    expect(got).toEqual([[{ account: "acc-1234", folder: "quarantine", uid: null }], [{ account: "acc-1234", folder: "quarantine", uid: null }]]);
    stops[0]();
    n.onclick!();
    expect(got.map((l) => l.length)).toEqual([1, 2]);
    stops[1]();
  });
});

describe("clicks reported by the host", () => {
  it("reach every listener with the target; a click without target reaches none", async () => {
    shell = "web";
    const got: NoteTarget[] = [];
    const stop = onNotificationOpen((t) => got.push(t));
    await Promise.resolve();
    const fire = hostHandlers.get("notification-open")!;
    fire({ event: "notification-open", payload: null });
    fire({ event: "notification-open", payload: { account: "acc-1234", folder: "inbox", uid: 5 } });
    fire({ event: "notification-open", payload: { account: "acc-1234" } });
    expect(got).toEqual([{ account: "acc-1234", folder: "inbox", uid: 5 }]);
    stop();
    fire({ event: "notification-open", payload: { account: "acc-1234", folder: "inbox", uid: 6 } });
    expect(got.length).toBe(1);
  });
});
