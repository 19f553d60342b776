// What the tasks screen decides: the due group of a task, the filters and their counts, the
// texts of due dates and reminders, and the choices of the due-date and reminder menus. All
// calendar arithmetic is in the user's time zone.

import { currentLanguage, t, type Language } from "../core/i18n";
import { getDatePrefs, zonedParts } from "../core/datetime";
import { addDays, dayOf, type Task } from "../core/tasks";

export type DueGroup = "done" | "overdue" | "today" | "tomorrow" | "week" | "later" | "nodate";
export const OPEN_GROUPS: DueGroup[] = ["overdue", "today", "tomorrow", "week", "later", "nodate"];

export function groupTitle(g: DueGroup): string {
  switch (g) {
    case "done":
      return t("Tamamlanan");
    case "overdue":
      return t("Süresi geçmiş");
    case "today":
      return t("Bugün");
    case "tomorrow":
      return t("Yarın");
    case "week":
      return t("Bu hafta");
    case "later":
      return t("Daha sonra");
    case "nodate":
      return t("Tarihsiz");
  }
}

export function dueGroup(task: Pick<Task, "done" | "dueDate">, today: string): DueGroup {
  if (task.done) return "done";
  if (!task.dueDate) return "nodate";
  if (task.dueDate < today) return "overdue";
  if (task.dueDate === today) return "today";
  if (task.dueDate === addDays(today, 1)) return "tomorrow";
  if (task.dueDate <= addDays(today, 7)) return "week";
  return "later";
}

export type TaskFilter = "all" | "today" | "starred" | "done";

export function inFilter(task: Task, f: TaskFilter, today: string): boolean {
  switch (f) {
    case "all":
      return !task.done;
    case "today":
      return !task.done && !!task.dueDate && task.dueDate <= today;
    case "starred":
      return !task.done && task.starred;
    case "done":
      return task.done;
  }
}

/** The open tasks of a filter in their due groups (in the table's order), and the done ones. */
export function groupTasks(tasks: readonly Task[], f: TaskFilter, today: string): { groups: Array<{ group: DueGroup; tasks: Task[] }>; done: Task[] } {
  const open = f === "done" ? [] : tasks.filter((x) => inFilter(x, f, today));
  const groups = OPEN_GROUPS.map((group) => ({ group, tasks: open.filter((x) => dueGroup(x, today) === group) })).filter((g) => g.tasks.length > 0);
  return { groups, done: tasks.filter((x) => x.done) };
}

const weekdayFmt = new Map<string, Intl.DateTimeFormat>();

/** "Bugün", "Yarın", "Dün", else short weekday, day and short month (with the year when not this year). */
export function dateText(date: string, today: string, lang: Language = currentLanguage()): string {
  if (date === today) return t("Bugün");
  if (date === addDays(today, 1)) return t("Yarın");
  if (date === addDays(today, -1)) return t("Dün");
  const [y, m, d] = date.split("-").map(Number);
  const withYear = y !== Number(today.slice(0, 4));
  const key = `${lang}|${withYear}`;
  let f = weekdayFmt.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(lang === "en" ? "en-GB" : "tr-TR", { weekday: "short", day: "numeric", month: "short", year: withYear ? "numeric" : undefined, timeZone: "UTC" });
    weekdayFmt.set(key, f);
  }
  const parts = f.formatToParts(new Date(Date.UTC(y, m - 1, d)));
  const val = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
  return [val("weekday"), val("day"), val("month"), withYear ? val("year") : ""].filter(Boolean).join(" ").replace(/\.$/, "");
}

export function dueText(task: Pick<Task, "dueDate" | "dueTime">, today: string): string {
  if (!task.dueDate) return "";
  const d = dateText(task.dueDate, today);
  return task.dueTime ? `${d} ${task.dueTime}` : d;
}

const pad = (n: number) => String(n).padStart(2, "0");

export function clockOf(ms: number, zone = getDatePrefs().timeZone): string {
  const z = zonedParts(new Date(ms), zone);
  return `${pad(z.hour)}:${pad(z.minute)}`;
}

export function reminderText(ms: number, today: string, zone = getDatePrefs().timeZone): string {
  return `${dateText(dayOf(ms, zone), today)} ${clockOf(ms, zone)}`;
}

/** The instant of a wall-clock time on a date in a zone. */
export function instantAt(date: string, time: string, zone = getDatePrefs().timeZone): number {
  const [y, m, d] = date.split("-").map(Number);
  const [hh, mm] = time.split(":").map(Number);
  const want = Date.UTC(y, m - 1, d, hh, mm);
  let guess = want;
  // Two steps settle the zone's offset, across a change of summer time too.
  for (let i = 0; i < 2; i++) {
    const z = zonedParts(new Date(guess), zone);
    guess += want - Date.UTC(z.year, z.month - 1, z.day, z.hour, z.minute);
  }
  return guess;
}

/** Next Monday, or 7 days ahead on a Monday. */
export function nextMonday(today: string): string {
  const [y, m, d] = today.split("-").map(Number);
  const wd = new Date(Date.UTC(y, m - 1, d)).getUTCDay();
  return addDays(today, ((8 - wd) % 7) || 7);
}

export interface DateChoice {
  label: string;
  date: string;
}

export function dueChoices(today: string): DateChoice[] {
  const mk = (label: string, date: string) => ({ label: `${label} · ${dateText(date, today)}`, date });
  return [mk(t("Bugün"), today), mk(t("Yarın"), addDays(today, 1)), mk(t("Gelecek hafta"), nextMonday(today))];
}

export interface ReminderChoice {
  label: string;
  at: number;
}

/** The reminder menu's times for `now`, with the task's due date when it has one. */
export function reminderChoices(now: number, task: Pick<Task, "dueDate" | "dueTime"> | null, zone = getDatePrefs().timeZone): ReminderChoice[] {
  const today = dayOf(now, zone);
  const out: ReminderChoice[] = [];
  // The first full hour at least three hours from now.
  const later = now + 3 * 3600000;
  const z = zonedParts(new Date(later), zone);
  const hour = z.minute > 0 || new Date(later).getUTCSeconds() > 0 || new Date(later).getUTCMilliseconds() > 0 ? z.hour + 1 : z.hour;
  if (dayOf(later, zone) === today && hour <= 21)
    out.push({ label: t("Bugün daha sonra · {x}", { x: `${pad(hour)}:00` }), at: instantAt(today, `${pad(hour)}:00`, zone) });
  const tomorrow = addDays(today, 1);
  out.push({ label: t("Yarın · {x}", { x: "09:00" }), at: instantAt(tomorrow, "09:00", zone) });
  const monday = nextMonday(today);
  out.push({ label: t("Gelecek hafta · {x}", { x: `${dateText(monday, today)} 09:00` }), at: instantAt(monday, "09:00", zone) });
  if (task?.dueDate) {
    const due = instantAt(task.dueDate, task.dueTime ?? "09:00", zone);
    if (due > now) out.push({ label: t("Son tarihte · {x}", { x: reminderText(due, today, zone) }), at: due });
    const before = due - 86400000;
    if (before > now) out.push({ label: t("1 gün önce · {x}", { x: reminderText(before, today, zone) }), at: before });
  }
  return out;
}

/** Every half hour of a day, and the stored time when it is not one of them. */
export function timeChoices(stored: string | null): string[] {
  const all: string[] = [];
  for (let h = 0; h < 24; h++) for (const m of ["00", "30"]) all.push(`${pad(h)}:${m}`);
  if (stored && !all.includes(stored)) all.push(stored), all.sort();
  return all;
}

/** The source line of a row: the sender's name without the address, else the subject, else "(konu yok)". */
export function sourceText(src: Task["source"]): string {
  if (!src) return "";
  const from = src.from ?? "";
  const name = from.includes("<") ? from.slice(0, from.indexOf("<")).replace(/"/g, "").trim() : "";
  return name || src.subject?.trim() || t("(konu yok)");
}

/** Day and month (short or long), with the year when asked, in the user's time zone: "4 Mar", "4 Mart 2026". */
export function dayMonth(ms: number, month: "short" | "long", withYear = false, lang: Language = currentLanguage()): string {
  return new Date(ms).toLocaleDateString(lang === "en" ? "en-GB" : "tr-TR", {
    day: "numeric",
    month,
    year: withYear ? "numeric" : undefined,
    timeZone: getDatePrefs().timeZone,
  });
}
