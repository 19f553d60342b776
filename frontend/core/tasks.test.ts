// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { addDays, dueNowCount, taskAlarms, type Task } from "./tasks";

const task = (p: Partial<Task>): Task => ({ id: "t", title: "x", notes: "", dueDate: null, dueTime: null, remindAt: null, reminderPending: false, starred: false, done: false, doneAt: null, createdAt: 0, ...p });

describe("the shared task list", () => {
  it("counts open tasks due today or earlier", () => {
    const list = [task({ dueDate: "2026-03-03" }), task({ dueDate: "2026-03-04" }), task({ dueDate: "2026-03-05" }), task({ dueDate: "2026-03-01", done: true }), task({})];
    expect(dueNowCount(list, "2026-03-04")).toBe(2);
    expect(addDays("2026-02-28", 1)).toBe("2026-03-01");
    expect(addDays("2026-01-01", -1)).toBe("2025-12-31");
  });

  it("hands the engine the reminders within six hours and the owed past ones", () => {
    const now = 1_800_000_000_000;
    const h = 3600_000;
    const list = [
      task({ id: "soon", remindAt: now + h }),
      task({ id: "far", remindAt: now + 7 * h }),
      task({ id: "owed", remindAt: now - h, reminderPending: true }),
      task({ id: "seen", remindAt: now - h, reminderPending: false }),
      task({ id: "done", remindAt: now + h, done: true }),
    ];
    expect(taskAlarms(list, now).map((a) => a.key)).toEqual([`task:soon:${now + h}`, `task:owed:${now - h}`]);
  });
});
