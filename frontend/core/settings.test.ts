// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  applyPatch,
  applyServiceDefaults,
  defaultSettings,
  effectiveDesign,
  effectiveLayout,
  getSettings,
  mergeStored,
  reloadSettings,
  setSyncCallback,
  updateSettings,
} from "./settings";
import { KEYS } from "./storage";

const stored = () => JSON.parse(localStorage.getItem(KEYS.settings)!);

beforeEach(() => {
  localStorage.clear();
  reloadSettings();
  setSyncCallback(null);
});

describe("loading", () => {
  it.each([
    ["nothing stored", null],
    ["unreadable JSON", "{nope"],
    ["a JSON array", "[1,2]"],
    ["a JSON string", '"x"'],
  ])("%s gives the defaults", (_n, raw) => {
    if (raw !== null) localStorage.setItem(KEYS.settings, raw);
    reloadSettings();
    expect(getSettings()).toEqual(defaultSettings());
  });

  it("an older object gets new defaults and keeps unknown keys through a save", () => {
    localStorage.setItem(KEYS.settings, JSON.stringify({ theme: "dark", oldThing: { a: 1 } }));
    reloadSettings();
    expect(getSettings().notifySound).toBe("Mail");
    expect(getSettings().theme).toBe("dark");
    updateSettings({ density: "compact" });
    expect(stored()).toMatchObject({ theme: "dark", density: "compact", oldThing: { a: 1 }, notifySound: "Mail" });
  });

  it("the merge is shallow: a stored object replaces the default whole", () => {
    expect(mergeStored({ signatures: { A: { enabled: true } } }).signatures).toEqual({ A: { enabled: true } });
    expect(mergeStored({ userSet: "bad" }).userSet).toEqual([]);
  });

  it("defaults carry the two built-in templates", () => {
    expect(defaultSettings().templates.map((x) => [x.id, x.name])).toEqual([
      ["t1", "Teklif gönderimi"],
      ["t2", "Toplantı onayı"],
    ]);
  });
});

describe("userSet", () => {
  it.each([
    ["a user change of remoteImages is recorded", { remoteImages: true }, false, ["remoteImages"]],
    ["both keys", { remoteImages: false, externalBanner: true }, false, ["remoteImages", "externalBanner"]],
    ["other keys are not", { theme: "dark" as const }, false, []],
    ["changes from the service are not", { remoteImages: true }, true, []],
  ])("%s", (_n, patch, fromServer, userSet) => {
    expect(applyPatch(defaultSettings(), patch, fromServer).userSet).toEqual(userSet);
  });

  it("is not repeated, and service defaults never override a user choice", () => {
    updateSettings({ remoteImages: false });
    updateSettings({ remoteImages: false });
    expect(getSettings().userSet).toEqual(["remoteImages"]);
    applyServiceDefaults({ remoteImages: true, externalBanner: true });
    expect(getSettings().remoteImages).toBe(false);
    expect(getSettings().externalBanner).toBe(true);
    applyServiceDefaults({ externalBanner: "yes" });
    expect(getSettings().externalBanner).toBe(true);
  });
});

describe("the store", () => {
  it("keeps one object until a change, writes through, and passes only user changes to the sync", () => {
    const sync = vi.fn();
    setSyncCallback(sync);
    const before = getSettings();
    expect(getSettings()).toBe(before);
    updateSettings({ threads: true });
    expect(getSettings()).not.toBe(before);
    expect(stored().threads).toBe(true);
    updateSettings({ listSort: "from" }, { fromServer: true });
    expect(sync.mock.calls).toEqual([[{ threads: true }]]);
  });

  it("a failed write still changes the settings in memory", () => {
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    updateSettings({ textSize: "large" });
    expect(getSettings().textSize).toBe("large");
    spy.mockRestore();
  });
});

describe("effective values", () => {
  it("lite mode lays the reading pane out on the right; pro restores the stored one", () => {
    const s = { ...defaultSettings(), readingPane: "bottom" as const, density: "comfortable" as const };
    expect(effectiveLayout({ ...s, uiMode: "lite" })).toEqual({ readingPane: "right", density: "compact", categories: false });
    expect(effectiveLayout(s)).toEqual({ readingPane: "bottom", density: "comfortable", categories: true });
  });

  it.each([
    ["auto", "classic", "classic"],
    ["auto", "glass", "glass"],
    ["classic", "glass", "classic"],
    ["glass", "classic", "glass"],
  ] as const)("design %s with default %s → %s", (design, def, out) => {
    expect(effectiveDesign({ ...defaultSettings(), design, designDefault: def })).toBe(out);
  });
});
