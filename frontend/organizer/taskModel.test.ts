// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Task } from "../core/tasks";
import { dateText, dayMonth, dueGroup, dueText, groupTasks, instantAt, nextMonday, reminderChoices, sourceText } from "./taskModel";

const Z = "Europe/Istanbul";
const task = (p: Partial<Task>): Task => ({
  id: p.id ?? "t",
  title: "x",
  notes: "",
  dueDate: null,
  dueTime: null,
  remindAt: null,
  reminderPending: false,
  starred: false,
  done: false,
  doneAt: null,
  createdAt: 0,
  ...p,
});

describe("due groups", () => {
  const today = "2026-03-04"; // a Wednesday
  it.each([
    ["done wins over a date", { done: true, dueDate: "2026-03-01" }, "done"],
    ["yesterday is overdue", { dueDate: "2026-03-03" }, "overdue"],
    ["today", { dueDate: today }, "today"],
    ["tomorrow", { dueDate: "2026-03-05" }, "tomorrow"],
    ["within seven days", { dueDate: "2026-03-11" }, "week"],
    ["the eighth day is later", { dueDate: "2026-03-12" }, "later"],
    ["no date", {}, "nodate"],
  ])("%s", (_, p, want) => expect(dueGroup(task(p as Partial<Task>), today)).toBe(want));

  it("dates of notes and the detail pane are days in the user's zone", () => {
    // 22:30 UTC on 3 March is already 4 March in Istanbul.
    expect(dayMonth(Date.UTC(2026, 2, 3, 22, 30), "short", false, "en")).toBe("4 Mar");
    expect(dayMonth(Date.UTC(2026, 2, 3, 22, 30), "long", true, "tr")).toBe("4 Mart 2026");
  });

  it("a task due yesterday reads Dün", () => {
    expect(dueText(task({ dueDate: "2026-03-03", dueTime: "14:00" }), today)).toBe("Dün 14:00");
    expect(dateText("2026-03-09", today, "en")).toBe("Mon 9 Mar");
    expect(dateText("2027-01-02", today, "en")).toBe("Sat 2 Jan 2027");
  });

  it("lists open tasks of the filter in the table's order and every done one apart", () => {
    const list = [task({ id: "a", dueDate: "2026-03-20" }), task({ id: "b", dueDate: "2026-03-01", starred: true }), task({ id: "c" }), task({ id: "d", done: true })];
    const all = groupTasks(list, "all", today);
    expect(all.groups.map((g) => [g.group, g.tasks.map((x) => x.id)])).toEqual([["overdue", ["b"]], ["later", ["a"]], ["nodate", ["c"]]]);
    expect(all.done.map((x) => x.id)).toEqual(["d"]);
    expect(groupTasks(list, "today", today).groups.flatMap((g) => g.tasks.map((x) => x.id))).toEqual(["b"]);
    expect(groupTasks(list, "starred", today).groups.flatMap((g) => g.tasks.map((x) => x.id))).toEqual(["b"]);
    expect(groupTasks(list, "done", today).groups).toEqual([]);
  });
});

describe("menus", () => {
  it("next week is next Monday, a week ahead on a Monday", () => {
    expect(nextMonday("2026-03-04")).toBe("2026-03-09");
    expect(nextMonday("2026-03-09")).toBe("2026-03-16");
    expect(nextMonday("2026-03-08")).toBe("2026-03-09");
  });

  it("converts wall-clock times in the user's zone", () => {
    expect(new Date(instantAt("2026-03-04", "09:00", Z)).toISOString()).toBe("2026-03-04T06:00:00.000Z");
    expect(new Date(instantAt("2026-07-01", "00:30", "Europe/London")).toISOString()).toBe("2026-06-30T23:30:00.000Z");
  });

  const at = (date: string, time: string) => instantAt(date, time, Z);
  const labels = (now: number, t: Partial<Task> | null = null) => reminderChoices(now, t ? task(t) : null, Z).map((c) => c.label.split(" · ")[0]);

  it.each([
    ["at 10:15 later today is 14:00", at("2026-03-04", "10:15"), "Bugün daha sonra · 14:00"],
    ["at 18:00 exactly it is 21:00", at("2026-03-04", "18:00"), "Bugün daha sonra · 21:00"],
  ])("%s", (_, now, want) => expect(reminderChoices(now, null, Z)[0].label).toBe(want));

  it("offers no later-today at 19:30 and no day-before within a day of the due time", () => {
    expect(labels(at("2026-03-04", "19:30"))).toEqual(["Yarın", "Gelecek hafta"]);
    expect(labels(at("2026-03-04", "10:00"), { dueDate: "2026-03-05", dueTime: "08:00" })).toEqual(["Bugün daha sonra", "Yarın", "Gelecek hafta", "Son tarihte"]);
    expect(labels(at("2026-03-04", "10:00"), { dueDate: "2026-03-06" })).toEqual(["Bugün daha sonra", "Yarın", "Gelecek hafta", "Son tarihte", "1 gün önce"]);
    expect(labels(at("2026-03-04", "10:00"), { dueDate: "2026-03-03" })).toEqual(["Bugün daha sonra", "Yarın", "Gelecek hafta"]);
    const due = reminderChoices(at("2026-03-04", "10:00"), task({ dueDate: "2026-03-06", dueTime: "15:30" }), Z);
    expect(due[3].at).toBe(at("2026-03-06", "15:30"));
    expect(due[4].at).toBe(at("2026-03-05", "15:30"));
  });
});

describe("the source line", () => {
  it.each([
    [{ folder: "INBOX", uid: 1, from: "Mehmet Demir <m@x.example>", subject: "Teklif" }, "Mehmet Demir"],
    [{ folder: "INBOX", uid: 1, from: "m@x.example", subject: "Teklif" }, "Teklif"],
    [{ folder: "INBOX", uid: 1, from: "m@x.example", subject: "" }, "(konu yok)"],
  ])("%j → %s", (src, want) => expect(sourceText(src)).toBe(want));
});
