import { describe, expect, it } from "vitest";
import { normaliseStates, stateTag, statusItems, TRACKED_MS } from "./deliveryModel";
import type { Row } from "./listModel";

const NOW = Date.parse("2026-12-31T12:00:00Z");
const row = (uid: number, over: Record<string, unknown> = {}): Row =>
  ({
    key: `a|sent|${uid}`,
    account: "a",
    folder: "sent",
    item: { uid, messageId: `m${uid}`, date: new Date(NOW - 3600000).toISOString(), to: [{ address: "a@x.test" }], cc: [{ address: "b@x.test" }], ...over },
  }) as Row;

describe("sent folder states", () => {
  it("asks about recent, sent, addressed rows only, at most 100", () => {
    const rows = [
      row(1),
      row(2, { date: new Date(NOW - TRACKED_MS - 1000).toISOString() }),
      row(3, { draft: true }),
      row(4, { to: [], cc: [] }),
      row(5, { date: undefined }),
    ];
    expect(statusItems(rows, NOW)).toEqual([{ uid: 1, messageId: "m1", date: rows[0].item.date, rcpts: ["a@x.test", "b@x.test"] }]);
    expect(statusItems(Array.from({ length: 130 }, (_, i) => row(i + 1)), NOW)).toHaveLength(100);
  });

  it.each([
    [{ state: "failed", total: 3, failed: 2 }, "bad", "2 alıcıya iletilemedi"],
    [{ state: "failed", total: 1, failed: 1 }, "bad", "İletilemedi"],
    [{ state: "read", total: 4, read: 1 }, "good", "1/4 okudu"],
    [{ state: "read", total: 1, read: 1, readAt: 5 }, "good", "Okundu <5>"],
    [{ state: "read", total: 1, read: 1 }, "good", "Okundu"],
    [{ state: "deferred", total: 1 }, "warning", "Bekliyor"],
    [{ state: "pending", total: 1 }, "plain", "Gönderiliyor"],
    [{ state: "delivered", total: 2 }, "sent", "İletildi"],
    [{ state: "internal", total: 1 }, "internal", "Doğrudan teslim"],
  ])("tags %j", (s, tone, text) => {
    const st = normaliseStates({ states: { 7: Object.assign({ total: 1, failed: 0, read: 0, readAt: null }, s) } }).get(7)!;
    expect(stateTag(st, (ms) => `<${ms}>`)).toMatchObject({ tone, text });
  });

  it("shows no tag for an unknown state or a malformed answer", () => {
    expect(stateTag(normaliseStates({ states: { 7: { state: "bounced" } } }).get(7)!, String)).toBeNull();
    expect(normaliseStates({ states: { x: { state: "read" }, 8: "read", 9: { state: 1 } } }).size).toBe(0);
    expect(normaliseStates(null).size).toBe(0);
  });
});
