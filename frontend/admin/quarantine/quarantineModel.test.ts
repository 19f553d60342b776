import { describe, expect, it } from "vitest";
import { batches, deleteInBatches, parseSender, releaseRefusal } from "./quarantineModel";

describe("the quarantine's rows", () => {
  it.each([
    ['"Hızlı Kargo" <bildirim@kargo.example>', "bildirim@kargo.example", { name: "Hızlı Kargo", address: "bildirim@kargo.example", differs: false }],
    ["kargo@kargo.example <kargo@kargo.example>", "kargo@kargo.example", { name: "", address: "kargo@kargo.example", differs: false }],
    ["Banka <guvenlik@banka.example>", "x@saldirgan.example", { name: "Banka", address: "guvenlik@banka.example", differs: true }],
    ["", "yalniz@adres.example", { name: "", address: "yalniz@adres.example", differs: false }],
  ])("reads %s", (fromName, from, want) => expect(parseSender(fromName, from)).toEqual(want));

  it("says why a row cannot be released", () => {
    expect(releaseRefusal({ mail_id: 1, qid: "q", can_release: true })).toBeNull();
    expect(releaseRefusal({ mail_id: 1, qid: "q", can_release: false, risk: "high" })).toBe("Yüksek riskli posta serbest bırakılamaz");
    expect(releaseRefusal({ mail_id: 1, qid: "q", can_release: false, type: "virus", risk: "low" })).toBe("Yüksek riskli posta serbest bırakılamaz");
    expect(releaseRefusal({ mail_id: 1, qid: null, can_release: true, risk: "low" })).toBe("Bu posta serbest bırakılamaz");
  });
});

describe("deleting", () => {
  it("sends 60 ids as 25, 25 and 10", () => {
    expect(batches(Array.from({ length: 60 }, (_, i) => i)).map((b) => b.length)).toEqual([25, 25, 10]);
  });
  it("counts a failed request's batch as failed and keeps the first error", async () => {
    let n = 0;
    const r = await deleteInBatches(Array.from({ length: 60 }, (_, i) => i), async (b) => {
      if (++n === 2) throw new Error("boom");
      return { deleted: b.slice(1), failed: b.slice(0, 1) };
    });
    expect(r).toEqual({ deleted: 24 + 9, failed: 1 + 25 + 1, firstError: new Error("boom") });
  });
});
