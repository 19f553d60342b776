// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Folder } from "../../mail";
import { countTemplate, followPath, formatCount, moveParents } from "./toolsModel";

const folders: Folder[] = [
  { path: "INBOX", role: "inbox" },
  { path: "INBOX.Alt" },
  { path: "Trash", role: "trash" },
  { path: "Ertelenen", name: "Ertelenen" },
  { path: "Projeler" },
  { path: "Projeler.Atlas" },
  { path: "Projeler.Atlas.Eski" },
  { path: "Aile" },
  { path: "Kapalı", selectable: false },
];
const paths = (l: (Folder | null)[]) => l.map((f) => (f ? f.path : "(top)"));

describe("where a folder may move", () => {
  it("never into itself or below it, nor its parent, role or snooze folders", () => {
    expect(paths(moveParents(folders, { path: "Projeler.Atlas" }))).toEqual(["(top)", "INBOX.Alt", "Aile"]);
  });
  it("a top-level folder and one directly under the inbox get no top-level entry", () => {
    expect(paths(moveParents(folders, { path: "Aile" }))).toEqual(["INBOX.Alt", "Projeler", "Projeler.Atlas", "Projeler.Atlas.Eski"]);
    expect(moveParents(folders, { path: "INBOX.Alt" })).not.toContain(null);
  });
  it("the viewed folder follows its moved ancestor", () => {
    expect(followPath("Projeler.Atlas.Eski", "Projeler.Atlas", "Aile.Atlas", ".")).toBe("Aile.Atlas.Eski");
    expect(followPath("Projeler.Atlas", "Projeler.Atlas", "Aile.Atlas", ".")).toBe("Aile.Atlas");
    expect(followPath("Projeler.Atlasx", "Projeler.Atlas", "Aile.Atlas", ".")).toBeNull();
  });
});

describe("the count box", () => {
  it("words the count by what will happen, with thousands separators", () => {
    expect(countTemplate({ count: 2, uidNext: 1, uidValidity: 1, permanent: true }, "clean")).toBe("Toplam {n} posta kalıcı olarak silinecek");
    expect(countTemplate({ count: 2, uidNext: 1, uidValidity: 1, permanent: false }, "clean")).toBe("Toplam {n} posta temizlenecek");
    expect(countTemplate({ count: 2, uidNext: 1, uidValidity: 1, permanent: false }, "move")).toBe("Toplam {n} posta taşınacak");
    expect(formatCount(12345, "tr")).toBe("12.345");
    expect(formatCount(12345, "en")).toBe("12,345");
  });
});
