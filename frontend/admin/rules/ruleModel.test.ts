import { describe, expect, it } from "vitest";
import { canSave, cleanSubject, domainOffered, draftOf, filterOf, newForwards, normaliseAnswer, quickName, ruleSummary, type Draft, type Filter } from "./ruleModel";

const forwarding: Filter = {
  name: "Ekin",
  enabled: true,
  join: "and",
  rules: [{ field: "from", op: "contains", value: "x" }],
  actions: [{ type: "forward", to: "ekin@orvane.test" }],
};

describe("the editor's save check", () => {
  const base = (): Draft => ({ ...draftOf(null), name: "Faturalar", rules: [{ field: "subject", op: "contains", value: "fatura" }], actions: [{ type: "move", folder: "Faturalar" }] });
  const cases: [string, (d: Draft) => void, string, boolean][] = [
    ["a complete rule", () => {}, "", true],
    ["a blank name", (d) => (d.name = "  "), "", false],
    ["an empty value", (d) => (d.rules[0].value = ""), "", false],
    ["an unbalanced not_regex", (d) => (d.rules[0] = { field: "subject", op: "not_regex", value: "(fatura" }), "", false],
    ["a valid pattern", (d) => (d.rules[0] = { field: "subject", op: "regex", value: "^Fatura.*2026$" }), "", true],
    ["no action, no stop", (d) => (d.actions = []), "", false],
    ["only stop", (d) => ((d.actions = []), (d.stop = true)), "", true],
    ["a move without folder", (d) => (d.actions = [{ type: "move", folder: "" }]), "", false],
    ["a malformed forward", (d) => (d.actions = [{ type: "forward", to: "ekin @orvane.test" }]), "pw", false],
    ["a new forward without password", (d) => (d.actions = [{ type: "forward", to: "ekin@orvane.test" }]), "", false],
    ["a new forward with password", (d) => (d.actions = [{ type: "forward", to: "ekin@orvane.test" }]), "pw", true],
  ];
  for (const [name, change, pw, ok] of cases)
    it(name, () => {
      const d = base();
      change(d);
      expect(canSave(d, null, pw)).toBe(ok);
    });

  it("an edited rule keeping its forward needs no password; a changed address does", () => {
    const d = draftOf(forwarding);
    d.actions = [{ type: "forward", to: " EKIN@orvane.test " }];
    expect(newForwards(forwarding, d.actions)).toEqual([]);
    expect(canSave(d, forwarding, "")).toBe(true);
    d.actions = [{ type: "forward", to: "kaan@orvane.test" }];
    expect(canSave(d, forwarding, "")).toBe(false);
  });

  it("sends stop last and the name trimmed", () => {
    const d = { ...draftOf(forwarding), name: " Ekin ", stop: true };
    expect(filterOf(d).actions).toEqual([{ type: "forward", to: "ekin@orvane.test" }, { type: "stop" }]);
    expect(filterOf(d).name).toBe("Ekin");
  });
});

describe("rule summary and answer defaults", () => {
  it("joins conditions and actions", () => {
    const f: Filter = {
      name: "x",
      enabled: true,
      join: "or",
      rules: [
        { field: "from", op: "contains", value: "@firma" },
        { field: "subject", op: "begins", value: "Fatura" },
      ],
      actions: [{ type: "move", folder: "INBOX" }, { type: "forward", to: "a@b.co" }, { type: "stop" }],
    };
    expect(ruleSummary(f, (p) => (p === "INBOX" ? "Gelen Kutusu" : p))).toBe(
      'Eğer Gönderen içerir "@firma" veya Konu ile başlar "Fatura" → Gelen Kutusu klasörüne taşı, a@b.co adresine yönlendir, sonraki kuralları çalıştırma',
    );
  });
  it("fills missing limits", () => {
    expect(normaliseAnswer({ filters: [] }).limits).toEqual({ filters: null, rules: 10, actions: 5, name: 60, value: 300 });
    expect(normaliseAnswer({ supported: false }).supported).toBe(false);
  });
});

describe("quick rule inputs", () => {
  it.each([
    ["Re: Fwd: YNT: Fatura", "Fatura"],
    ["RE[2]: İLT:  Toplantı", "Toplantı"],
    ["Ynt: ynt: ynt: ynt: ynt: ynt: ynt: x", "ynt: x"],
    ["Reklam", "Reklam"],
  ])("cleans %s", (s, want) => expect(cleanSubject(s)).toBe(want));

  it("offers no domain for free-mail providers", () => {
    expect(domainOffered("gmail.com")).toBe(false);
    expect(domainOffered("orvane.test")).toBe(false);
    expect(domainOffered("kuzeylojistik.example")).toBe(true);
  });

  it("names two rules for the same sender and target N and N (2)", () => {
    const first = quickName({ kind: "sender", value: "fatura@firma.example" }, "Faturalar", [], 60);
    expect(first).toBe("fatura (firma.example) - Faturalar");
    expect(quickName({ kind: "sender", value: "fatura@firma.example" }, "Faturalar", [first.toUpperCase()], 60)).toBe(`${first} (2)`);
    expect(quickName({ kind: "subject", value: "!!! Büyük <indirim> fırsatı bugün son gün kaçırmayın" }, "Çöp kutusu", [], 60)).toBe(
      "Büyük indirim fırsatı bu - Çöp kutusu",
    );
  });
});
