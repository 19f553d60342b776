import { describe, expect, it, vi } from "vitest";

vi.mock("../core/bridge", () => ({ invoke: () => Promise.reject(new Error("no host")) }));
import {
  activeCount,
  applySaved,
  bodyParams,
  bodySearchRuns,
  customRange,
  defaultSavedName,
  inSearchMode,
  mainParams,
  makeSaved,
  mergeResults,
  NO_FILTERS,
  normalizeResult,
  type Filters,
} from "./searchModel";
import { queryString } from "../core/api";

const f = (x: Partial<Filters>): Filters => ({ ...NO_FILTERS, ...x });

describe("search requests", () => {
  it.each([
    ["a folder search with text", { folder: "inbox", q: "rapor" }, "?folder=inbox&q=rapor"],
    ["the whole mailbox", { folder: null, q: "rapor" }, "?all=1&q=rapor"],
    ["one character is not sent", { folder: "inbox", q: "r", unseen: true }, "?folder=inbox&unseen=1"],
    ["a scope alone is sent, filters are not", { folder: "inbox", q: "rapor", filters: f({ scope: "subject" }) }, "?folder=inbox&q=rapor&scope=subject"],
    [
      "filters go with a filter set",
      { folder: "Arşiv", q: "", attachments: true, filters: f({ from: "ayşe", since: "2026-03-01", before: "2026-03-08", flagged: true, larger: 1024 }) },
      "?folder=Ar%C5%9Fiv&attachments=1&from=ay%C5%9Fe&since=2026-03-01&before=2026-03-08&flagged=1&larger=1024",
    ],
  ])("%s", (_n, a, qs) => {
    const args = { unseen: false, attachments: false, filters: NO_FILTERS, ...a };
    expect(queryString(mainParams(args))).toBe(qs);
  });

  it("the body search asks the bodies with a deadline and keeps the filters", () => {
    const args = { folder: "inbox", q: "rapor", unseen: true, attachments: false, filters: f({ from: "ali" }) };
    expect(queryString(bodyParams(args))).toBe("?folder=inbox&q=rapor&unseen=1&from=ali&scope=body&deadline=1");
  });

  it.each([
    ["folder view, plain query", "rapor", NO_FILTERS, true, true],
    ["one character", "r", NO_FILTERS, true, false],
    ["subject only", "rapor", f({ scope: "subject" }), true, false],
    ["a virtual view", "rapor", NO_FILTERS, false, false],
  ])("body search: %s", (_n, q, filters, folderView, runs) => expect(bodySearchRuns(q, filters, folderView)).toBe(runs));

  it("search mode and the filter count", () => {
    expect(inSearchMode("r", NO_FILTERS, false)).toBe(false);
    expect(inSearchMode("ra", NO_FILTERS, false)).toBe(true);
    expect(inSearchMode("", f({ scope: "body" }), false)).toBe(false);
    expect(inSearchMode("", NO_FILTERS, true)).toBe(true);
    expect(activeCount(f({ from: "a", since: "2026-01-01", before: "2026-02-01", scope: "body" }), "ra", true)).toBe(4);
    expect(activeCount(f({ scope: "body" }), "r", false)).toBe(0);
  });
});

describe("results", () => {
  it("reads both answer shapes", () => {
    expect(normalizeResult([{ uid: 1 }])).toEqual({ items: [{ uid: 1 }], partial: false, timedOut: false });
    expect(normalizeResult({ items: [{ uid: 2 }], partial: true, timedOut: true })).toEqual({ items: [{ uid: 2 }], partial: true, timedOut: true });
    expect(normalizeResult(null)).toEqual({ items: [], partial: false, timedOut: false });
  });

  it("merges body hits once, newest first", () => {
    const main = [
      { uid: 3, folder: "INBOX", date: "2026-03-03T10:00:00Z" },
      { uid: 1, folder: "INBOX", date: "2026-03-01T10:00:00Z" },
    ];
    const body = [
      { uid: 3, folder: "INBOX", date: "2026-03-03T10:00:00Z" },
      { uid: 2, folder: "INBOX", date: "2026-03-02T10:00:00Z" },
      { uid: 3, folder: "Arşiv", date: "2026-03-04T10:00:00Z" },
    ];
    expect(mergeResults(main, body, "inbox").map((x) => `${x.folder}|${x.uid}`)).toEqual(["Arşiv|3", "INBOX|3", "INBOX|2", "INBOX|1"]);
  });
});

describe("dates", () => {
  it.each([
    ["same day searches that whole day", "2026-03-05", "2026-03-05", { since: "2026-03-05", before: "2026-03-06" }],
    ["end of month", "2026-02-20", "2026-02-28", { since: "2026-02-20", before: "2026-03-01" }],
    ["start only", "2026-02-20", "", { since: "2026-02-20", before: null }],
    ["start after end", "2026-03-06", "2026-03-05", { error: "Başlangıç, bitişten sonra olamaz." }],
    ["before 1990", "1989-12-31", "", { error: "Geçerli bir tarih girin." }],
  ])("%s", (_n, start, end, out) => expect(customRange(start, end)).toEqual(out));
});

describe("saved searches", () => {
  const monday = new Date(2026, 2, 9, 12);
  it("keeps a preset date as the preset and opens it as of the day it is opened", () => {
    const saved = makeSaved("abcdefghij", "  Faturalar ", "inbox", { q: "fatura", filters: f({ since: "2026-03-03", from: "ali" }), attachments: true, unseen: false }, monday);
    expect(saved).toEqual({ id: "abcdefghij", name: "Faturalar", folder: "inbox", q: "fatura", from: "ali", since: "7d", attachments: true });
    const weekLater = applySaved(saved, new Date(2026, 2, 16, 9));
    expect(weekLater.filters.since).toBe("2026-03-10");
    expect(weekLater).toMatchObject({ q: "fatura", attachments: true, unseen: false, openPanel: true });
  });

  it("keeps a range as dates, and a plain search opens no panel", () => {
    const saved = makeSaved("x", "n", "Arşiv", { q: "a", filters: f({ since: "2026-03-03", before: "2026-03-05" }), attachments: false, unseen: true }, monday);
    expect(saved).toMatchObject({ since: "2026-03-03", before: "2026-03-05", unseen: true });
    expect(applySaved({ id: "y", name: "n", folder: "inbox", q: "rapor" }, monday)).toMatchObject({ q: "rapor", openPanel: false, unseen: false });
  });

  it("offers the query, else the sender, else the recipient as the name, cut to 60", () => {
    expect(defaultSavedName("rapor", f({ from: "ali" }))).toBe("rapor");
    expect(defaultSavedName("", f({ from: "ali", to: "veli" }))).toBe("ali");
    expect(defaultSavedName("", f({ to: "veli" }))).toBe("veli");
    expect([...defaultSavedName("ş".repeat(80), NO_FILTERS)].length).toBe(60);
  });
});
