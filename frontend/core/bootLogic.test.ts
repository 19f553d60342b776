import { afterEach, describe, expect, it, vi } from "vitest";
vi.mock("./bridge", () => ({ invoke: vi.fn(), appVersion: vi.fn(), listen: vi.fn(), emit: vi.fn(), emitTo: vi.fn() }));
import { clockOffset, resetClock, syncClock } from "./clock";
import { gateMode, inAppInstall, type VersionAnswer } from "./VersionGate";
import { folderPath, INBOX_VIEW, viewAfterAccountChange, viewChange, viewInLite, type View } from "./shell";

afterEach(() => {
  vi.useRealTimers();
  resetClock();
});

describe("clock offset", () => {
  const health = (now: unknown, delayMs: number) => () =>
    new Promise<{ now?: unknown }>((r) => setTimeout(() => r({ now }), delayMs));

  it("takes the middle of the round trip", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    const p = syncClock(true, health(1_000_000 + 3_600_000, 200));
    await vi.advanceTimersByTimeAsync(200);
    await p;
    expect(clockOffset()).toBe(3_600_000 - 100);
  });

  it.each([
    ["a 5 s answer", 1e12, 5000],
    ["a missing now", undefined, 10],
    ["a non-finite now", Infinity, 10],
    ["a string now", "1700000000000", 10],
  ])("%s leaves the offset unchanged", async (_n, now, delay) => {
    vi.useFakeTimers();
    const p = syncClock(true, health(now, delay));
    await vi.advanceTimersByTimeAsync(delay);
    await p;
    expect(clockOffset()).toBe(0);
  });

  it("a failure leaves it, and an unforced sync within 10 minutes is skipped", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    const fetchHealth = vi.fn(async () => ({ now: 60_000 }));
    await syncClock(true, async () => Promise.reject(new Error("x")));
    expect(clockOffset()).toBe(0);
    vi.setSystemTime(9 * 60_000);
    await syncClock(false, fetchHealth);
    expect(fetchHealth).not.toHaveBeenCalled();
    await syncClock(true, fetchHealth);
    expect(fetchHealth).toHaveBeenCalledTimes(1);
  });
});

describe("version gate", () => {
  const opt: VersionAnswer = { update: true, required: false, latest: "1.1.0", url: "https://x.test/d" };
  const req: VersionAnswer = { ...opt, required: true };
  it.each([
    ["no update", { ...opt, update: false }, "portable", false, null, "none"],
    ["unknown install kind", opt, null, false, null, "none"],
    ["optional", opt, "portable", false, null, "optional"],
    ["optional, dismissed for that version", opt, "installer", false, "1.1.0", "none"],
    ["optional, an older version dismissed", opt, "installer", false, "1.0.9", "optional"],
    ["optional on the sign-in screen", opt, "portable", true, null, "none"],
    ["optional for a store install", opt, "store", false, null, "none"],
    ["required", req, "store", false, null, "required"],
    ["required on the sign-in screen, even if dismissed", req, "portable", true, "1.1.0", "required"],
  ] as const)("%s", (_n, a, kind, requiredOnly, hidden, mode) => expect(gateMode(a, kind, requiredOnly, hidden)).toBe(mode));

  it("installs in the app only for installer kinds that allow it", () => {
    expect(inAppInstall({ ...opt, autoInstall: true }, "installer")).toBe(true);
    expect(inAppInstall({ ...opt, autoInstall: true }, "portable")).toBe(false);
    expect(inAppInstall(opt, "installer")).toBe(false);
  });
});

describe("navigation", () => {
  const folders = [{ path: "INBOX", role: "inbox" }, { path: "Sent Items", role: "sent" }];
  it.each([
    ["inbox", "inbox"],
    ["sent", "Sent Items"],
    ["trash", "trash"],
  ])("folderPath(%s) = %s", (role, out) => expect(folderPath(folders, role)).toBe(out));

  it.each<[string, View, View]>([
    ["tasks", { kind: "tasks" }, INBOX_VIEW],
    ["VIP", { kind: "mail", folder: "inbox", virtual: "vip" }, INBOX_VIEW],
    ["a label", { kind: "mail", folder: "inbox", virtual: "label", label: "x" }, INBOX_VIEW],
    ["the snooze folder", { kind: "mail", folder: "Ertelenen" }, INBOX_VIEW],
    ["starred stays", { kind: "mail", folder: "inbox", virtual: "starred" }, { kind: "mail", folder: "inbox", virtual: "starred" }],
    ["calendar stays", { kind: "calendar" }, { kind: "calendar" }],
  ])("lite mode: %s", (_n, v, out) => expect(viewInLite(v)).toEqual(out));

  it("setView keeps the search only for mail views; setAccount keeps only settings", () => {
    expect(viewChange({ kind: "mail", folder: "Arşiv" }, "fatura").search).toBe("fatura");
    expect(viewChange({ kind: "calendar" }, "fatura").search).toBe("");
    expect(viewAfterAccountChange({ kind: "settings", section: "storage" })).toEqual({ kind: "settings", section: "storage" });
    expect(viewAfterAccountChange({ kind: "contacts" })).toEqual(INBOX_VIEW);
  });
});
