// The reminder engine of the main window: asks every signed-in account for the calendar
// alarms of the next hours and reads its task list, rings each reminder once at its time
// (a desktop notification and a card), and lets the user open, snooze or dismiss it.

import { useEffect, useRef, useSyncExternalStore } from "react";
import { get, request } from "../../core/api";
import { serverNow, subscribeClock } from "../../core/clock";
import { t } from "../../core/i18n";
import { notify } from "../../core/notify";
import { useShell, type Account } from "../../core/shell";
import { KEYS, readJson, writeJson } from "../../core/storage";
import { calendarApi, type Alarm } from "./api";
import { dayInZone, hhmm, longDate, minutesInZone, shortMonth, shortWeekday, spanOf, weekdayOf, dayParts } from "./model";
import { getDatePrefs } from "../../core/datetime";

export const POLL_MS = 5 * 60000;
export const FIRST_POLL_MS = 3000;
const AHEAD_MS = 6 * 3600000;
const LATE_MS = 10 * 60000;
const SNOOZE_MS = 5 * 60000;
const FIRED_DAYS_MS = 3 * 86400000;

export interface Reminder {
  key: string;
  account: string;
  kind: "event" | "task";
  /** The task id, or the event's series id. */
  target: string;
  title: string;
  location: string;
  start: string;
  allDay: boolean;
  at: number;
  /** Task: its due date and time text. */
  due?: string;
}

interface Task {
  id: string;
  title: string;
  done: boolean;
  dueDate: string | null;
  dueTime: string | null;
  remindAt: number | null;
  reminderPending?: boolean;
}

// --- the fired map -------------------------------------------------------------------------

/** The fired map without entries older than 3 days. */
export function readFired(now = Date.now()): Record<string, number> {
  const raw = readJson<Record<string, unknown>>(KEYS.calendarFired);
  const out: Record<string, number> = {};
  if (raw && typeof raw === "object")
    for (const [k, v] of Object.entries(raw)) if (typeof v === "number" && now - v < FIRED_DAYS_MS) out[k] = v;
  return out;
}

function markFired(key: string, now: number): void {
  writeJson(KEYS.calendarFired, { ...readFired(now), [key]: now });
}

// --- what rings ------------------------------------------------------------------------------

/** Tasks that ring: open, reminded within the next 6 hours or overdue while still owed. */
export function taskReminders(account: string, tasks: Task[], now: number): Reminder[] {
  return tasks
    .filter((x) => !x.done && typeof x.remindAt === "number" && (x.remindAt <= now + AHEAD_MS && (x.remindAt >= now || x.reminderPending)))
    .map((x) => ({
      key: `task:${x.id}:${x.remindAt}`,
      account,
      kind: "task",
      target: x.id,
      title: x.title,
      location: "",
      start: x.dueDate ?? "",
      allDay: !x.dueTime,
      at: x.remindAt as number,
      due: x.dueDate ? `${dayParts(x.dueDate).d} ${shortMonth(dayParts(x.dueDate).m)}${x.dueTime ? ` ${x.dueTime}` : ""}` : undefined,
    }));
}

export function alarmReminder(account: string, a: Alarm): Reminder {
  return { key: a.key, account, kind: "event", target: a.seriesId, title: a.title, location: a.location, start: a.start, allDay: a.allDay, at: a.at };
}

/** Whether a reminder is to be scheduled: not rung, and not more than 10 minutes late. */
export function shouldSchedule(r: Reminder, fired: Record<string, number>, now: number): boolean {
  return !(r.key in fired) && r.at >= now - LATE_MS;
}

/** The time text of a card and its notification. */
export function timeText(r: Reminder, now: number, tz = getDatePrefs().timeZone): string {
  if (r.kind === "task") return r.due ? t("Son tarih: {x}", { x: r.due }) : t("Görev hatırlatması");
  if (r.allDay) return `${longDate(r.start.slice(0, 10))} · ${t("tüm gün")}`;
  const start = spanOf({ allDay: false, start: r.start, end: r.start }, tz).start;
  const time = hhmm(minutesInZone(start, tz));
  if (start >= now && start - now <= 2 * 3600000) return t("{n} dakika sonra · {time}", { n: Math.round((start - now) / 60000), time });
  if (start < now && now - start < 3600000) return t("Başladı · {time}", { time });
  const day = dayInZone(start, tz);
  const { d, m } = dayParts(day);
  return `${shortWeekday(weekdayOf(day))} ${d} ${shortMonth(m)} ${time}`;
}

// --- the engine ----------------------------------------------------------------------------

type Listener = () => void;
let cards: Reminder[] = [];
const listeners = new Set<Listener>();
const scheduled = new Map<string, { r: Reminder; timer: ReturnType<typeof setTimeout> }>();

function setCards(next: Reminder[]) {
  cards = next;
  for (const l of [...listeners]) l();
}

function ring(r: Reminder, snoozed = false): void {
  scheduled.delete(r.key);
  const now = serverNow();
  if (!snoozed) {
    if (r.key in readFired(now)) return;
    markFired(r.key, now);
  }
  setCards([r, ...cards.filter((c) => c.key !== r.key)].slice(0, 5));
  const title = r.title || (r.kind === "task" ? t("Görev") : t("Takvim etkinliği"));
  const body = timeText(r, now) + (r.location ? `\n${r.location}` : "");
  void notify(title, body).catch(() => {});
}

function schedule(r: Reminder, delay: number) {
  if (scheduled.has(r.key)) return;
  scheduled.set(r.key, { r, timer: setTimeout(() => ring(r), Math.max(0, delay)) });
}

/** The service's clock was measured again: every waiting reminder is timed by it anew. */
function retime(): void {
  const now = serverNow();
  for (const { r, timer } of [...scheduled.values()]) {
    clearTimeout(timer);
    scheduled.delete(r.key);
    schedule(r, r.at - now);
  }
}

/** One round for an account: its alarms and its task reminders. Failures are ignored. */
export async function pollAccount(account: string): Promise<void> {
  const now = serverNow();
  const found: Reminder[] = [];
  await Promise.all([
    calendarApi
      .alarms(account, now - LATE_MS, now + AHEAD_MS)
      .then((list) => found.push(...list.map((a) => alarmReminder(account, a))))
      .catch(() => {}),
    get<{ tasks?: Task[] }>(`/v1/accounts/${encodeURIComponent(account)}/tasks`)
      .then((r) => found.push(...taskReminders(account, Array.isArray(r.tasks) ? r.tasks : [], now)))
      .catch(() => {}),
  ]);
  const fired = readFired(now);
  for (const r of found) if (shouldSchedule(r, fired, now)) schedule(r, r.at - now);
}

function acknowledge(r: Reminder): void {
  if (r.kind === "task")
    void request("PATCH", `/v1/accounts/${encodeURIComponent(r.account)}/tasks/${encodeURIComponent(r.target)}`, { reminderSeen: true }).catch(() => {});
  else void calendarApi.ack(r.account, [r.key]).catch(() => {});
}

function dismiss(r: Reminder) {
  setCards(cards.filter((c) => c.key !== r.key));
}

function snooze(r: Reminder) {
  dismiss(r);
  setTimeout(() => ring(r, true), SNOOZE_MS);
}

function useCards(): Reminder[] {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => cards,
  );
}

/** Runs the engine for the signed-in accounts and shows the reminder cards. */
export function Reminders() {
  const shell = useShell();
  const accounts = shell.accounts.filter((a: Account) => !a.needsReauth).map((a) => a.id);
  const ids = accounts.join(" ");
  const idsRef = useRef(accounts);
  idsRef.current = accounts;
  useEffect(() => {
    const round = () => {
      for (const id of idsRef.current) void pollAccount(id);
    };
    const first = setTimeout(round, FIRST_POLL_MS);
    const every = setInterval(round, POLL_MS);
    const unsubscribe = subscribeClock(retime);
    return () => {
      clearTimeout(first);
      clearInterval(every);
      unsubscribe();
    };
  }, [ids]);
  const list = useCards();
  if (!list.length) return null;
  const now = serverNow();
  return (
    <div className="cal-reminders" role="region" aria-label={t("Hatırlatmalar")}>
      {list.map((r) => (
        <div key={r.key} className="cal-reminder" role="alert" data-key={r.key}>
          <strong>{r.title || (r.kind === "task" ? t("Görev") : t("Takvim etkinliği"))}</strong>
          <span>{timeText(r, now)}</span>
          {r.location && <span className="muted">{r.location}</span>}
          <div className="cal-reminder-buttons">
            <button
              type="button"
              onClick={() => {
                acknowledge(r);
                dismiss(r);
                shell.setAccount(r.account);
                if (r.kind === "task") shell.setView({ kind: "tasks" });
                else shell.setView({ kind: "calendar", date: r.allDay ? r.start.slice(0, 10) : dayInZone(Date.parse(r.start), getDatePrefs().timeZone) });
              }}
            >
              {r.kind === "task" ? t("Görevi aç") : t("Takvimde aç")}
            </button>
            <button type="button" onClick={() => snooze(r)}>
              {t("5 dk ertele")}
            </button>
            <button
              type="button"
              onClick={() => {
                acknowledge(r);
                dismiss(r);
              }}
            >
              {t("Kapat")}
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
