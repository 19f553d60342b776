// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
vi.mock("./bridge", () => ({ invoke: vi.fn() }));
import { cleanUi, createPrefsSync, outgoingUi, type UserPrefs } from "./prefsSync";
import { getDatePrefs } from "./datetime";
import { getSettings, reloadSettings, updateSettings } from "./settings";

beforeEach(() => {
  localStorage.clear();
  reloadSettings();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("cleaning the service's ui object", () => {
  it("keeps valid values and defaults or drops the rest", () => {
    expect(
      cleanUi({
        remoteImages: "yes",
        trustedImageSenders: ["a@x.test", 3],
        undoSeconds: 7,
        composeFont: "",
        composeSize: 16,
        threads: 1,
        dsnDefault: true,
        logoutPurgeDays: 45,
        language: "de",
        subjectSuggest: "no",
        uiMode: "lite",
        design: "dark",
        listSort: "date",
        notifyRead: false,
        hideReceipts: null,
      }),
    ).toEqual({
      remoteImages: false,
      trustedImageSenders: ["a@x.test"],
      composeSize: 16,
      readReceiptDefault: false,
      dsnDefault: true,
      logoutExpunge: false,
      threads: false,
      logoutPurgeDays: 0,
      uiMode: "lite",
      design: "auto",
      listSort: "date",
      notifyRead: false,
    });
    expect(cleanUi(null, true).remoteImages).toBe(true);
  });

  it.each([
    [{ listSort: "date" }, { listSort: null }],
    [{ listSort: "from" }, { listSort: "from" }],
    [{ language: "auto" }, { language: null }],
    [{ design: "auto" }, { design: null }],
    [{ design: "glass" }, { design: "glass" }],
    [{ trustedImageSenders: ["A@X.test"] }, { trustedImageSenders: ["a@x.test"] }],
    [{ theme: "dark" }, null],
  ] as const)("outgoing %j → %j", (patch, ui) => expect(outgoingUi(patch as never)).toEqual(ui));

  it("keeps only the last 500 trusted senders", () => {
    const list = Array.from({ length: 520 }, (_, i) => `s${i}@x.test`);
    const out = outgoingUi({ trustedImageSenders: list })!.trustedImageSenders as string[];
    expect(out).toHaveLength(500);
    expect(out[0]).toBe("s20@x.test");
  });
});

describe("the synchronisation", () => {
  function start(answer: UserPrefs = {}) {
    const put = vi.fn(async (_body: UserPrefs) => answer);
    const sync = createPrefsSync(put);
    return { put, sync };
  }

  it("three changes within 600 ms send one PUT with the last value", async () => {
    const { put, sync } = start();
    updateSettings({ threads: true });
    await vi.advanceTimersByTimeAsync(300);
    updateSettings({ threads: false });
    await vi.advanceTimersByTimeAsync(300);
    updateSettings({ threads: true, listSort: "date" });
    await vi.advanceTimersByTimeAsync(599);
    expect(put).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(put.mock.calls).toEqual([[{ ui: { threads: true, listSort: null } }]]);
    sync.stop();
  });

  it("local-only keys are never sent, and stopping cancels a pending send", async () => {
    const { put, sync } = start();
    updateSettings({ density: "compact" });
    updateSettings({ undoSeconds: 10 });
    sync.stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(put).not.toHaveBeenCalled();
  });

  it("applies differing values as coming from the service, so they are not sent back", async () => {
    const { put, sync } = start();
    sync.apply({ ui: { threads: true, language: "en", undoSeconds: 20 }, dateTime: { timeZone: "Europe/Berlin", hour12: true } });
    expect(getSettings()).toMatchObject({ threads: true, language: "en", undoSeconds: 20 });
    expect(getDatePrefs()).toMatchObject({ timeZone: "Europe/Berlin", hour12: true, dateFormat: "d MMM yyyy" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(put).not.toHaveBeenCalled();
    sync.stop();
  });

  it("sends the local language when the service has none", async () => {
    updateSettings({ language: "tr" });
    const { put, sync } = start();
    sync.apply({ ui: { language: null } });
    expect(put.mock.calls).toEqual([[{ ui: { language: "tr" } }]]);
    put.mockClear();
    updateSettings({ language: "auto" });
    await vi.advanceTimersByTimeAsync(600);
    put.mockClear();
    sync.apply({ ui: { language: null } });
    expect(put).not.toHaveBeenCalled();
    sync.stop();
  });

  it("an answer arriving before a pending local change is sent does not undo it", async () => {
    const { sync } = start();
    updateSettings({ threads: true });
    sync.apply({ ui: { threads: false } });
    expect(getSettings().threads).toBe(true);
    sync.stop();
  });

  it("a language picked before signing in is sent once the synchronisation starts, over the account's stored one", async () => {
    updateSettings({ language: "en" });
    const { put, sync } = start();
    sync.apply({ ui: { language: "tr" } });
    expect(getSettings().language).toBe("en");
    await vi.advanceTimersByTimeAsync(600);
    expect(put.mock.calls).toEqual([[{ ui: { language: "en" } }]]);
    sync.stop();
  });

  it("a choice taken back before signing in leaves the account's stored language to win", async () => {
    updateSettings({ language: "en" });
    updateSettings({ language: "auto" });
    const { put, sync } = start();
    sync.apply({ ui: { language: "tr" } });
    expect(getSettings().language).toBe("tr");
    await vi.advanceTimersByTimeAsync(1000);
    expect(put).not.toHaveBeenCalled();
    sync.stop();
  });
});
