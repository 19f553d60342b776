// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
vi.mock("./bridge", () => ({ invoke: vi.fn() }));
import { invoke } from "./bridge";
import { qk, createQueryClient } from "./query";
import { reloadSettings, getSettings, updateSettings } from "./settings";
import {
  anyBoxVisible,
  BOXES,
  chosenSource,
  migrateHiddenBoxes,
  resetWidgetMigration,
  saveWidgets,
  weatherQueryString,
  widgetsOf,
  withBox,
} from "./widgets";

const mockInvoke = vi.mocked(invoke);
/** The host's api command answering each PUT with `status` (the body echoed into full prefs). */
function serviceAnswers(status: number) {
  mockInvoke.mockImplementation(async (_cmd, args) => {
    const a = args as { method: string; body: unknown };
    if (status !== 200) return { status, body: { error: "Kaydedilemedi", code: "server_error" } };
    return { status: 200, body: { ui: {}, ...(a.body as object) } };
  });
}

beforeEach(() => {
  localStorage.clear();
  reloadSettings();
  resetWidgetMigration();
  mockInvoke.mockReset();
});

describe("widget preferences", () => {
  it("moves a box between hidden and shown", () => {
    const w = widgetsOf({ hidden: ["doviz"], shown: [], fx: "bad" });
    expect(w.fx).toBeNull();
    const shown = withBox(w, "doviz", true);
    expect([shown.hidden, shown.shown]).toEqual([[], ["doviz"]]);
    const hidden = withBox(shown, "notlar", false);
    expect([hidden.hidden, hidden.shown]).toEqual([["notlar"], ["doviz"]]);
    expect(withBox(hidden, "notlar", false).hidden).toEqual(["notlar"]);
  });

  it("makes the side bar unavailable once every box is hidden", () => {
    let w = widgetsOf(null);
    expect(anyBoxVisible(w)).toBe(true);
    for (const [key] of BOXES) w = withBox(w, key, false);
    expect(anyBoxVisible(w)).toBe(false);
    expect(anyBoxVisible(withBox(w, "haberler", true))).toBe(true);
  });

  it("asks for the chosen place, else the older local city, else the default", () => {
    const place = widgetsOf({ weather: { city: "İzmir", lat: 38.42, lon: 27.14, country: "TR", units: "imperial" } });
    expect(weatherQueryString(place, "Bursa")).toBe("?lat=38.42&lon=27.14&city=%C4%B0zmir&units=imperial");
    expect(weatherQueryString(widgetsOf({}), "Bursa")).toBe("?city=Bursa");
    expect(weatherQueryString(widgetsOf({ weather: { lat: 1 } }), "")).toBe("");
  });

  it("picks the news source by id, by a position written as a number, else the default", () => {
    const sources = [{ id: "gundem" }, { id: "spor" }, { id: "ekonomi" }];
    expect(chosenSource("spor", sources, "gundem")).toBe("spor");
    expect(chosenSource("2", sources, "gundem")).toBe("ekonomi");
    expect(chosenSource("123", sources, "gundem")).toBe("gundem");
    expect(chosenSource("gone", sources, undefined)).toBe("gundem");
    expect(chosenSource(null, [], undefined)).toBe("");
  });
});

describe("saving widget preferences", () => {
  it("shows the change at once and keeps the service's answer", async () => {
    serviceAnswers(200);
    const qc = createQueryClient();
    qc.setQueryData(qk.userPrefs("A1"), { ui: {}, widgets: { hidden: [] } });
    const next = withBox(widgetsOf({}), "doviz", false);
    const run = saveWidgets(qc, "A1", next);
    expect(qc.getQueryData<{ widgets: unknown }>(qk.userPrefs("A1"))?.widgets).toEqual(next);
    await run;
    const put = mockInvoke.mock.calls[0][1] as { method: string; path: string; body: unknown };
    expect([put.method, put.path, put.body]).toEqual(["PUT", "/v1/accounts/A1/user-prefs", { widgets: next }]);
  });

  it("puts the cache back and passes the error on when the save fails", async () => {
    serviceAnswers(500);
    const qc = createQueryClient();
    const before = { ui: {}, widgets: { hidden: ["haberler"] } };
    qc.setQueryData(qk.userPrefs("A1"), before);
    await expect(saveWidgets(qc, "A1", widgetsOf({}))).rejects.toThrow("Kaydedilemedi");
    expect(qc.getQueryData(qk.userPrefs("A1"))).toEqual(before);
  });
});

describe("moving the older local list of hidden boxes", () => {
  it("moves it once when the service has none, then empties it", async () => {
    serviceAnswers(200);
    updateSettings({ sidebarHidden: ["doviz", "haberler"] });
    const qc = createQueryClient();
    await migrateHiddenBoxes(qc, "A1", widgetsOf({}));
    expect((mockInvoke.mock.calls[0][1] as { body: { widgets: { hidden: string[] } } }).body.widgets.hidden).toEqual(["doviz", "haberler"]);
    expect(getSettings().sidebarHidden).toEqual([]);
    await migrateHiddenBoxes(qc, "A1", widgetsOf({}));
    expect(mockInvoke).toHaveBeenCalledTimes(1);
  });

  it("leaves both alone when the service already hides boxes, and keeps the local list when saving fails", async () => {
    updateSettings({ sidebarHidden: ["doviz"] });
    await migrateHiddenBoxes(createQueryClient(), "A1", widgetsOf({ hidden: ["notlar"] }));
    expect(mockInvoke).not.toHaveBeenCalled();
    serviceAnswers(500);
    await migrateHiddenBoxes(createQueryClient(), "A2", widgetsOf({}));
    expect(getSettings().sidebarHidden).toEqual(["doviz"]);
  });
});
