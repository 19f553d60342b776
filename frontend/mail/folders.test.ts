import { describe, expect, it } from "vitest";
import {
  displayName,
  favouriteFolders,
  favouritesUnread,
  folderTree,
  moveTargets,
  sameFolder,
  storageMeter,
  userFolders,
  type Folder,
} from "./folders";

const f = (path: string, extra: Partial<Folder> = {}): Folder => ({
  path,
  name: path.split(extra.delimiter || ".").pop(),
  delimiter: ".",
  selectable: true,
  unread: 0,
  total: 0,
  ...extra,
});

describe("display names", () => {
  it.each([
    ["a role wins over the path", f("INBOX.Sent Items", { role: "sent" }), "Gönderilenler"],
    ["a leading INBOX and separator go", f("INBOX.Faturalar"), "Faturalar"],
    ["…in any letter case, with another separator", f("inbox/Alt", { delimiter: "/" }), "Alt"],
    ["components are joined with slashes", f("a/b/c", { delimiter: "/" }), "a / b / c"],
    ["no separator given means a dot", f("Proje.2024", { delimiter: "" }), "Proje / 2024"],
    ["the snooze folder by its name", f("Ertelenen"), "Ertelenen"],
  ])("%s", (_n, folder, out) => expect(displayName(folder)).toBe(out));
});

describe("user folders", () => {
  it("sorts by components with Turkish collation, parents before children", () => {
    const list = [f("Projeler.2024.Ocak"), f("Projeler"), f("Projeler.2024"), f("Proje"), f("Çiçek"), f("Cam"), f("Zeytin")];
    expect(userFolders(list).map((x) => x.path)).toEqual(["Cam", "Çiçek", "Proje", "Projeler", "Projeler.2024", "Projeler.2024.Ocak", "Zeytin"]);
  });

  it("keeps components that collate equal in code-unit order, whatever the input order", () => {
    const a = userFolders([f("a"), f("A")]).map((x) => x.path);
    const b = userFolders([f("A"), f("a")]).map((x) => x.path);
    expect(a).toEqual(b);
  });

  it("leaves out special, unsubscribed, unselectable and snooze folders", () => {
    const list = [f("INBOX", { role: "inbox" }), f("Gizli", { subscribed: false }), f("Kök", { selectable: false }), f("Ertelenen"), f("İş")];
    expect(userFolders(list).map((x) => x.path)).toEqual(["İş"]);
  });
});

describe("folder tree", () => {
  const list = userFolders([f("A", { unread: 1 }), f("A.B", { unread: 2 }), f("A.B.C", { unread: 4 }), f("D", { unread: 8 })]);

  it("hides what a folded parent holds and sums their unread into its count", () => {
    const rows = folderTree(list, ["A"], null);
    expect(rows.map((r) => [r.folder.path, r.depth, r.count, r.includesInner, r.collapsed])).toEqual([
      ["A", 0, 7, true, true],
      ["D", 0, 8, false, false],
    ]);
  });

  it("keeps a folded parent open while the shown folder lies inside it", () => {
    const rows = folderTree(list, ["A", "A.B"], "A.B.C");
    expect(rows.map((r) => [r.folder.path, r.count, r.collapsed])).toEqual([
      ["A", 1, false],
      ["A.B", 2, false],
      ["A.B.C", 4, false],
      ["D", 8, false],
    ]);
    // Once another folder is shown, the fold applies again.
    expect(folderTree(list, ["A", "A.B"], "D").map((r) => r.folder.path)).toEqual(["A", "D"]);
  });

  it("a folded leaf is not a parent", () => {
    expect(folderTree(list, ["D"], null).find((r) => r.folder.path === "D")).toMatchObject({ hasChildren: false, collapsed: false });
  });
});

describe("favourites", () => {
  it("orders by the favourite number, skips the snooze folder and counts only mail folders when folded", () => {
    const favs = favouriteFolders([
      f("Spam", { role: "junk", favorite: 1, unread: 50 }),
      f("INBOX", { role: "inbox", favorite: 3, unread: 2 }),
      f("Ertelenen", { favorite: 0, unread: 9 }),
      f("İş", { favorite: 2, unread: 5 }),
    ]);
    expect(favs.map((x) => x.path)).toEqual(["Spam", "İş", "INBOX"]);
    expect(favouritesUnread(favs)).toBe(7);
  });
});

describe("storage meter", () => {
  it.each([
    [{ usedBytes: 50, quotaBytes: 100 }, { percent: 50, tone: "ok", unlimited: false }],
    [{ usedBytes: 85, quotaBytes: 100 }, { percent: 85, tone: "warn", unlimited: false }],
    [{ usedBytes: 95, quotaBytes: 100 }, { percent: 95, tone: "error", unlimited: false }],
    [{ usedBytes: 300, quotaBytes: 100 }, { percent: 100, tone: "error", unlimited: false }],
    [{ usedBytes: 5, quotaBytes: 0, source: "cpanel" }, { percent: null, tone: "ok", unlimited: true }],
    [{ usedBytes: 5 }, { percent: null, tone: "ok", unlimited: false }],
  ])("%j", (s, out) => expect(storageMeter(s)).toEqual(out));

  it("is not shown before the used size is known", () => expect(storageMeter({ quotaBytes: 10 })).toBeNull());
});

describe("move targets", () => {
  const folders = [
    f("INBOX", { role: "inbox" }),
    f("Drafts", { role: "drafts" }),
    f("Trash", { role: "trash" }),
    f("Ertelenen"),
    f("Müşteriler"),
    f("Müşteriler.Şubat"),
    f("Arşiv.Musluk"),
  ];

  it("drops drafts and a folder holding every target; the snooze folder only in lite mode", () => {
    expect(moveTargets(folders, { sources: ["inbox"], lite: false }).map((x) => x.path)).toEqual(["Trash", "Arşiv.Musluk", "Ertelenen", "Müşteriler", "Müşteriler.Şubat"]);
    expect(moveTargets(folders, { sources: ["Trash", "inbox"], lite: true }).map((x) => x.path)).toContain("Trash");
    expect(moveTargets(folders, { sources: ["Müşteriler"], lite: true }).map((x) => x.path)).not.toContain("Ertelenen");
  });

  it("matches folded words anywhere in the path, last-component prefix matches first", () => {
    expect(moveTargets(folders, { sources: [], lite: false, query: "mus" }).map((x) => x.path)).toEqual(["Arşiv.Musluk", "Müşteriler", "Müşteriler.Şubat"]);
    expect(moveTargets(folders, { sources: [], lite: false, query: "müş/sub" }).map((x) => x.path)).toEqual(["Müşteriler.Şubat"]);
    expect(moveTargets(folders, { sources: [], lite: false, query: "yok" })).toEqual([]);
  });
});

describe("one folder under two names", () => {
  const list = [f("INBOX", { role: "inbox" }), f("Sent", { role: "sent" }), f("Drafts", { role: "drafts" }), f("Projeler")];
  it.each([
    ["Sent", "Drafts", false],
    ["Sent", "Projeler", false],
    ["Drafts", "drafts", true],
    ["sent", "Sent", true],
    ["inbox", "INBOX", true],
    ["Inbox", "inbox", true],
    ["INBOX", "Sent", false],
    ["Projeler", "Projeler", true],
    ["Projeler", "projeler", false],
  ])("%j and %j: %s", (a, b, same) => expect(sameFolder(list, a, b)).toBe(same));
});
