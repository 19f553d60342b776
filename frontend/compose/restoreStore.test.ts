import { describe, expect, it } from "vitest";
import { DROP_ATTACHMENTS_OVER, entriesToReopen, entryFor, MAX_AGE_MS, STORE_LIMIT } from "./restoreStore";
import type { ComposeRequest } from "./request";

const req = (over: Partial<ComposeRequest> = {}, html = "<div>x</div>", content = ""): ComposeRequest => ({
  mode: "new",
  accId: "a",
  subject: "s",
  restore: { html, attachments: content ? [{ filename: "f.bin", contentType: "application/octet-stream", content, size: content.length }] : [], priority: "", readReceipt: false, dsn: false, fwdKeep: [] },
  ...over,
});

describe("what a panel stores", () => {
  it.each<[string, ComposeRequest, "kept" | "dropped" | "none"]>([
    ["a small panel is kept whole", req(), "kept"],
    ["large attachments are dropped, the text stays", req({}, "<div>x</div>", "A".repeat(DROP_ATTACHMENTS_OVER)), "dropped"],
    ["a large text without attachments is kept while under the limit", req({}, "x".repeat(DROP_ATTACHMENTS_OVER + 10)), "kept"],
    ["too large even without attachments: not stored", req({}, "x".repeat(STORE_LIMIT), "A".repeat(10)), "none"],
  ])("%s", (_n, r, out) => {
    const made = entryFor(r, true, 1000);
    if (out === "none") return expect(made).toBeNull();
    expect(made).not.toBeNull();
    expect(made!.entry.min).toBe(true);
    expect(made!.entry.at).toBe(1000);
    expect(JSON.parse(made!.json)).toEqual(made!.entry);
    expect(!!made!.entry.attsDropped).toBe(out === "dropped");
    if (out === "dropped") {
      expect(made!.entry.init.restore?.attachments).toEqual([]);
      expect(made!.entry.init.restore?.html).toBe("<div>x</div>");
    }
  });
});

describe("what comes back after a reload", () => {
  const now = 10 * MAX_AGE_MS;
  const e = (id: string, at: number, accId = "a", min = false) => ({ init: req({ accId, subject: id }), min, at });

  it("oldest first, with their minimised state; stale, foreign and broken entries stay away", () => {
    const stored = {
      c3: e("newer", now - 1000, "a", false),
      c1: e("older", now - 5000, "a", true),
      c9: e("yesterday", now - MAX_AGE_MS - 1),
      c4: e("signed out", now - 100, "gone"),
      c5: { init: null, min: false, at: now },
      c6: { init: req(), min: false, at: "soon" },
      c7: "junk",
    };
    const out = entriesToReopen(stored, now, new Set(["a"]));
    expect(out.map((x) => [x.init.subject, x.min])).toEqual([
      ["older", true],
      ["newer", false],
    ]);
  });

  it.each([[null], ["text"], [[e("arr", 1)]], [{}]])("a store of %j gives nothing", (v) => expect(entriesToReopen(v, now, new Set(["a"]))).toEqual([]));
});
