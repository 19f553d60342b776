import { describe, expect, it, vi } from "vitest";

vi.mock("./bridge", () => ({ invoke: async () => null, listen: async () => () => {}, emit: async () => {}, emitTo: async () => {} }));
import { scheduledItems, sortScheduled } from "./scheduled";
import { fieldValue, newTimeAllowed, pickerInstant } from "../compose/schedule";

describe("the scheduled list", () => {
  it("keeps only items, with defaults for missing fields, held first then by due time", () => {
    const items = scheduledItems([
      { id: "c", kind: "snooze", dueAt: 300 },
      { id: "a", kind: "send", subject: "Plan", to: ["x@y.test", 5], dueAt: 200, held: true },
      { kind: "send" },
      "nonsense",
      { id: "b", kind: "other", dueAt: 100 },
    ]);
    expect(sortScheduled(items).map((i) => [i.id, i.kind, i.held])).toEqual([
      ["a", "send", true],
      ["b", "send", false],
      ["c", "snooze", false],
    ]);
    expect(items.find((i) => i.id === "a")?.to).toEqual(["x@y.test"]);
    expect(scheduledItems({ items: [{ id: "z" }] })).toHaveLength(1);
    expect(scheduledItems(null)).toEqual([]);
  });

  it.each([
    ["30 s from now is refused", 30000, false],
    ["61 s from now is accepted", 61000, true],
    ["2 minutes from now is accepted", 120000, true],
    ["two years ahead has no upper limit here", 2 * 366 * 86400000, true],
    ["the past is refused", -60000, false],
  ])("a new send time: %s", (_n, ahead, ok) => expect(newTimeAllowed(1_800_000_000_000 + ahead, 1_800_000_000_000)).toBe(ok));

  it("the time field reads the due time in the user's zone and back", () => {
    const at = Date.UTC(2026, 2, 4, 15, 30);
    expect(fieldValue(at, "Europe/Istanbul")).toBe("2026-03-04T18:30");
    expect(pickerInstant(fieldValue(at, "Europe/Istanbul"), "Europe/Istanbul")).toBe(at);
  });
});
