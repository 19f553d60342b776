import { describe, expect, it } from "vitest";
import {
  applyLabelChange,
  boxState,
  clickBox,
  labelChanges,
  labelColor,
  labelNameProblem,
  mutedEntryOf,
  newLabelColor,
  newLabelId,
  shownLabels,
  snoozePresets,
} from "./organise";

const IST = "Europe/Istanbul";
const utc = (s: string) => Date.parse(s);

describe("label names", () => {
  const labels = [
    { id: "aaaaaaaa", name: "İş" },
    { id: "bbbbbbbb", name: "Ev" },
  ];
  it.each([
    ["empty", "   ", null, "Etiket adı boş olamaz"],
    ["31 characters", "x".repeat(31), null, "Etiket adı en çok 30 karakter olabilir"],
    ["30 characters", "ş".repeat(30), null, null],
    ["another label in other Turkish case", "iş", null, "Bu adla bir etiket zaten var"],
    ["the same name trimmed", " ev ", null, "Bu adla bir etiket zaten var"],
    ["renaming a label to its own name", "İŞ", "aaaaaaaa", null],
    ["renaming to another's name", "EV", "aaaaaaaa", "Bu adla bir etiket zaten var"],
    ["dotless I is another letter", "Is", null, null],
  ])("%s", (_n, name, editing, want) => expect(labelNameProblem(name, labels, editing)).toBe(want));

  it("ids are eight lower-case letters and digits; colours cycle from the seventh", () => {
    expect(newLabelId()).toMatch(/^[a-z0-9]{8}$/);
    expect(newLabelColor(0)).toBe("blue");
    expect(newLabelColor(4)).toBe("gray");
    expect(labelColor("nope").key).toBe("gray");
  });

  it("ids that no longer name a label are not drawn", () => {
    expect(shownLabels(["bbbbbbbb", "gone0000"], labels).map((l) => l.name)).toEqual(["Ev"]);
  });
});

describe("the label picker", () => {
  const targets = [["a", "b"], ["a"], []];
  it("boxes are checked, mixed or empty by how many targets carry the label", () => {
    expect([boxState("a", targets), boxState("b", targets), boxState("c", targets)]).toEqual(["mixed", "mixed", "off"]);
    expect(boxState("a", [["a"], ["a"]])).toBe("on");
  });
  it("unchecking a mixed label removes it from all; leaving it mixed changes nothing", () => {
    const before = { a: "mixed", b: "mixed", c: "off" } as const;
    const after = { a: clickBox(clickBox("mixed")), b: "mixed", c: clickBox("off") } as const;
    expect(after.a).toBe("off");
    expect(labelChanges(before, after)).toEqual({ add: ["c"], remove: ["a"] });
    expect(applyLabelChange(["a", "b"], ["c"], ["a"])).toEqual(["b", "c"]);
  });
});

describe("snooze times", () => {
  const labels = (now: number) => snoozePresets(now, IST).map((p) => [p.label, p.hint, new Date(p.at).toISOString()]);
  it("at 16:59 this evening is offered, at 17:00 it is not", () => {
    expect(labels(utc("2026-03-04T13:59:00Z"))[0]).toEqual(["Bu akşam", "18:00", "2026-03-04T15:00:00.000Z"]);
    expect(labels(utc("2026-03-04T14:00:00Z"))[0][0]).toBe("Yarın sabah");
  });
  it("on a Monday, Monday morning is the following Monday", () => {
    // 2026-03-02 is a Monday.
    const l = labels(utc("2026-03-02T07:00:00Z"));
    expect(l.find((x) => x[0] === "Pazartesi sabah")).toEqual(["Pazartesi sabah", "09.03 09:00", "2026-03-09T06:00:00.000Z"]);
    expect(l.find((x) => x[0] === "Bir hafta sonra")?.[2]).toBe("2026-03-09T06:00:00.000Z");
  });
  it("a day with a daylight-saving change still lands on 09:00 wall time", () => {
    // Berlin moves to summer time on 2026-03-29.
    const at = snoozePresets(utc("2026-03-28T12:00:00Z"), "Europe/Berlin").find((p) => p.label === "Yarın sabah")!.at;
    expect(new Date(at).toISOString()).toBe("2026-03-29T07:00:00.000Z");
  });
});

describe("muted conversations", () => {
  const muted = [{ name: "m1", ids: ["t1@x", "t2@x"] }];
  it.each([
    ["its own Message-ID", { messageId: "<t2@x>" }, "m1"],
    ["the message it answers", { messageId: "<t9@x>", inReplyTo: "<t1@x>" }, "m1"],
    ["a reference", { references: ["<a@x>", "<t1@x>"] }, "m1"],
    ["another conversation", { messageId: "<z@x>", inReplyTo: "<y@x>" }, null],
  ])("%s", (_n, m, want) => expect(mutedEntryOf(m, muted)?.name ?? null).toBe(want));
});
