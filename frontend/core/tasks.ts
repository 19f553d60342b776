// The account's task list as the service keeps it: one query shared by the tasks screen, the
// count in the section switcher and the reminder engine, and the calendar-day arithmetic
// they all group by ("today" is the date in the user's time zone at the server's now).

import { useQuery } from "@tanstack/react-query";
import { get } from "./api";
import { serverNow } from "./clock";
import { getDatePrefs, zonedParts } from "./datetime";
import { qk } from "./query";

export interface TaskSource {
  folder: string;
  uid: number | null;
  messageId?: string;
  subject?: string;
  from?: string;
}

export interface Task {
  id: string;
  title: string;
  notes: string;
  dueDate: string | null;
  dueTime: string | null;
  remindAt: number | null;
  reminderPending: boolean;
  starred: boolean;
  done: boolean;
  doneAt: number | null;
  createdAt: number;
  source?: TaskSource;
}

export interface TaskList {
  tasks: Task[];
  maxTitle: number;
}

const accPath = (id: string) => `/v1/accounts/${encodeURIComponent(id)}`;

function readTaskList(body: unknown): TaskList {
  const o = body && typeof body === "object" ? (body as { tasks?: unknown; maxTitle?: unknown }) : {};
  const tasks = Array.isArray(o.tasks) ? (o.tasks.filter((x) => x && typeof x === "object" && typeof (x as Task).id === "string") as Task[]) : [];
  return { tasks, maxTitle: typeof o.maxTitle === "number" && o.maxTitle > 0 ? o.maxTitle : 300 };
}

export function tasksQuery(accountId: string) {
  return {
    queryKey: qk.tasks(accountId),
    queryFn: async () => readTaskList(await get(`${accPath(accountId)}/tasks`)),
  };
}

export function useTasks(accountId: string | null, enabled = true) {
  return useQuery({ ...tasksQuery(accountId ?? ""), enabled: !!accountId && enabled });
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The date (YYYY-MM-DD) of an instant in the user's time zone. */
export function dayOf(ms: number, zone = getDatePrefs().timeZone): string {
  const z = zonedParts(new Date(ms), zone);
  return `${z.year}-${pad(z.month)}-${pad(z.day)}`;
}

/** Today's date in the user's time zone at the server's now. */
export function today(now = serverNow()): string {
  return dayOf(now);
}

/** A date moved by whole days. */
export function addDays(date: string, days: number): string {
  const [y, m, d] = date.split("-").map(Number);
  const t = new Date(Date.UTC(y, m - 1, d + days));
  return `${t.getUTCFullYear()}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
}

/** Open tasks due today or earlier: the number the section switcher shows. */
export function dueNowCount(tasks: readonly Task[], todayDate: string): number {
  return tasks.filter((t) => !t.done && t.dueDate !== null && t.dueDate <= todayDate).length;
}

/** A task reminder as the reminder engine schedules it next to calendar alarms. */
export interface TaskAlarm {
  key: string;
  taskId: string;
  title: string;
  at: number;
  dueDate: string | null;
  dueTime: string | null;
}

const ALARM_AHEAD_MS = 6 * 3600 * 1000;

/**
 * The reminders of open tasks the engine takes: those due within the next six hours, and
 * those already past that the service still owes (`reminderPending`). The key changes with
 * the reminder's time, so a moved reminder rings again.
 */
export function taskAlarms(tasks: readonly Task[], now: number): TaskAlarm[] {
  return tasks
    .filter((x) => !x.done && x.remindAt !== null && (x.remindAt > now ? x.remindAt <= now + ALARM_AHEAD_MS : x.reminderPending))
    .map((x) => ({ key: `task:${x.id}:${x.remindAt}`, taskId: x.id, title: x.title, at: x.remindAt!, dueDate: x.dueDate, dueTime: x.dueTime }));
}
