// The calendar's rules that need no screen: days in the user's time zone, the ranges and
// titles of the views, which occurrences belong to a day, the columns of overlapping
// events, recurrence rules built and described, and reminder labels.

import { LONG_MONTHS, MONTHS, WEEKDAYS, zonedParts } from "../../core/datetime";
import { currentLanguage, t, type Language } from "../../core/i18n";

export type Mode = "month" | "week" | "day" | "agenda";
export const MODES: Mode[] = ["month", "week", "day", "agenda"];

export interface Occurrence {
  key: string;
  id: string;
  seriesId: string | null;
  occurrence: string | null;
  calendarId: string;
  title: string;
  location: string;
  url: string;
  description: string;
  allDay: boolean;
  start: string;
  end: string;
  tz: string;
  rrule: string | null;
  recurring: boolean;
  exception: boolean;
  status: string;
  myStatus: string;
  organizer: { name: string; email: string } | null;
  attendees: { email: string; name: string; status: string }[];
  reminders: number[];
  color: string | null;
  busy: boolean;
}

export interface Calendar {
  id: string;
  name: string;
  color: string;
  visible: boolean;
  isDefault: boolean;
  readOnly: boolean;
  subscription: { host: string; fetchedAt: number | null; error: string | null } | null;
}

export const COLORS = ["#2563eb", "#0891b2", "#0f9f6e", "#65a30d", "#ca8a04", "#ea580c", "#dc2626", "#db2777", "#7c3aed", "#475569"];

// --- days ---------------------------------------------------------------------------------

/** A day as YYYY-MM-DD. */
export type Day = string;

const pad = (n: number) => String(n).padStart(2, "0");

export function dayOf(y: number, m: number, d: number): Day {
  const x = new Date(Date.UTC(y, m - 1, d));
  return `${x.getUTCFullYear()}-${pad(x.getUTCMonth() + 1)}-${pad(x.getUTCDate())}`;
}

export function dayParts(day: Day): { y: number; m: number; d: number } {
  const [y, m, d] = day.split("-").map(Number);
  return { y, m, d };
}

export function addDays(day: Day, n: number): Day {
  const { y, m, d } = dayParts(day);
  return dayOf(y, m, d + n);
}

export function daysBetween(a: Day, b: Day): number {
  const pa = dayParts(a), pb = dayParts(b);
  return Math.round((Date.UTC(pb.y, pb.m - 1, pb.d) - Date.UTC(pa.y, pa.m - 1, pa.d)) / 86400000);
}

/** 0 Sunday … 6 Saturday. */
export function weekdayOf(day: Day): number {
  const { y, m, d } = dayParts(day);
  return new Date(Date.UTC(y, m - 1, d)).getUTCDay();
}

/** The day an instant falls on in the zone. */
export function dayInZone(ms: number, tz: string): Day {
  const p = zonedParts(new Date(ms), tz);
  return dayOf(p.year, p.month, p.day);
}

/** Minutes since the zone's midnight of the instant. */
export function minutesInZone(ms: number, tz: string): number {
  const p = zonedParts(new Date(ms), tz);
  return p.hour * 60 + p.minute;
}

/** The instant of a wall-clock time of the zone (the later one when a change of offset skips it). */
export function zonedMs(day: Day, minutes: number, tz: string): number {
  const { y, m, d } = dayParts(day);
  const guess = Date.UTC(y, m - 1, d, 0, minutes);
  let ms = guess;
  for (let i = 0; i < 3; i++) {
    const p = zonedParts(new Date(ms), tz);
    const shown = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute);
    const diff = shown - guess;
    if (diff === 0) break;
    ms -= diff;
  }
  return ms;
}

export function startOfWeek(day: Day, weekStart: number): Day {
  return addDays(day, -((weekdayOf(day) - weekStart + 7) % 7));
}

/** The first and the day after the last day a view shows. */
export function viewRange(mode: Mode, day: Day, weekStart: number): { from: Day; to: Day } {
  if (mode === "month") {
    const { y, m } = dayParts(day);
    const from = startOfWeek(dayOf(y, m, 1), weekStart);
    return { from, to: addDays(from, 42) };
  }
  if (mode === "week") {
    const from = startOfWeek(day, weekStart);
    return { from, to: addDays(from, 7) };
  }
  if (mode === "day") return { from: day, to: addDays(day, 1) };
  return { from: day, to: addDays(day, 30) };
}

/** The day previous/next moves to. */
export function stepDay(mode: Mode, day: Day, dir: 1 | -1): Day {
  if (mode === "month") {
    const { y, m } = dayParts(day);
    return dayOf(y, m + dir, 1);
  }
  return addDays(day, dir * (mode === "week" ? 7 : mode === "day" ? 1 : 30));
}

// --- names -------------------------------------------------------------------------------

const LONG_WEEKDAYS: Record<Language, string[]> = {
  tr: ["Pazar", "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi"],
  en: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
};

export const monthName = (m: number, lang: Language = currentLanguage()) => LONG_MONTHS[lang][m - 1];
export const shortMonth = (m: number, lang: Language = currentLanguage()) => MONTHS[lang][m - 1];
export const weekdayName = (w: number, lang: Language = currentLanguage()) => LONG_WEEKDAYS[lang][w];
export const shortWeekday = (w: number, lang: Language = currentLanguage()) => WEEKDAYS[lang][w];

/** "12 Mart 2026 Perşembe" / "Thursday, 12 March 2026". */
export function longDate(day: Day, lang: Language = currentLanguage()): string {
  const { y, m, d } = dayParts(day);
  const w = weekdayName(weekdayOf(day), lang);
  return lang === "en" ? `${w}, ${d} ${monthName(m, lang)} ${y}` : `${d} ${monthName(m, lang)} ${y} ${w}`;
}

export function viewTitle(mode: Mode, day: Day, weekStart: number, lang: Language = currentLanguage()): string {
  const { y, m } = dayParts(day);
  if (mode === "month") return `${monthName(m, lang)} ${y}`;
  if (mode === "day") return longDate(day, lang);
  const { from, to } = viewRange(mode, day, weekStart);
  const a = dayParts(from), b = dayParts(addDays(to, -1));
  if (a.y === b.y && a.m === b.m) return `${a.d}–${b.d} ${monthName(a.m, lang)} ${a.y}`;
  return `${a.d} ${shortMonth(a.m, lang)} – ${b.d} ${shortMonth(b.m, lang)} ${b.y}`;
}

export function hhmm(minutes: number): string {
  return `${pad(Math.floor(minutes / 60) % 24)}:${pad(minutes % 60)}`;
}

// --- occurrences in days ------------------------------------------------------------------

/** The span of an occurrence in ms; all-day dates are midnights of the zone. */
export function spanOf(o: Pick<Occurrence, "allDay" | "start" | "end">, tz: string): { start: number; end: number } {
  if (o.allDay) return { start: zonedMs(o.start.slice(0, 10), 0, tz), end: zonedMs(o.end.slice(0, 10), 0, tz) };
  // A floating time (no zone) is a wall-clock time of the user's zone.
  const floating = (s: string) => s.length >= 16 && !/[zZ]|[+-]\d\d:\d\d$/.test(s);
  const at = (s: string) => (floating(s) ? zonedMs(s.slice(0, 10), Number(s.slice(11, 13)) * 60 + Number(s.slice(14, 16)), tz) : Date.parse(s));
  const start = at(o.start);
  return { start, end: Math.max(start, at(o.end)) };
}

/** Whether the occurrence belongs to the day [dayStart, dayEnd). */
export function onDay(span: { start: number; end: number }, dayStart: number, dayEnd: number): boolean {
  if (span.start >= dayEnd) return false;
  return span.end > dayStart || (span.end === span.start && span.start >= dayStart);
}

export function isBand(o: Pick<Occurrence, "allDay">, span: { start: number; end: number }): boolean {
  return o.allDay || span.end - span.start >= 86400000;
}

/** The occurrences of a day: all-day ones first, then by start. */
export function occurrencesOfDay(list: Occurrence[], day: Day, tz: string): Occurrence[] {
  const from = zonedMs(day, 0, tz), to = zonedMs(addDays(day, 1), 0, tz);
  return list
    .map((o) => ({ o, s: spanOf(o, tz) }))
    .filter((x) => onDay(x.s, from, to))
    .sort((a, b) => (a.o.allDay === b.o.allDay ? a.s.start - b.s.start : a.o.allDay ? -1 : 1))
    .map((x) => x.o);
}

export interface Placed {
  item: Occurrence;
  top: number; // minutes from the day's start
  height: number; // minutes
  column: number;
  columns: number;
}

/**
 * Timed occurrences of a day laid out in columns: clipped to the day, at least 15 minutes;
 * groups end when one starts at or after the group's latest end; each takes the lowest
 * column free of earlier ones still running; a group's members share its column count.
 */
export function layoutDay(items: Occurrence[], day: Day, tz: string): Placed[] {
  const dayStart = zonedMs(day, 0, tz), dayEnd = zonedMs(addDays(day, 1), 0, tz);
  const rows = items
    .map((item) => {
      const s = spanOf(item, tz);
      const start = Math.max(s.start, dayStart), end = Math.min(Math.max(s.end, s.start + 15 * 60000), dayEnd);
      return { item, start, end: Math.max(end, start + 15 * 60000) };
    })
    .sort((a, b) => a.start - b.start || b.end - b.start - (a.end - a.start));
  const out: Placed[] = [];
  let group: (Placed & { end: number })[] = [];
  let groupEnd = -Infinity;
  const close = () => {
    const n = Math.max(1, ...group.map((g) => g.column + 1));
    for (const g of group) out.push({ item: g.item, top: g.top, height: g.height, column: g.column, columns: n });
    group = [];
  };
  for (const r of rows) {
    if (r.start >= groupEnd) {
      close();
      groupEnd = -Infinity;
    }
    const used = new Set(group.filter((g) => g.end > r.start).map((g) => g.column));
    let column = 0;
    while (used.has(column)) column++;
    group.push({ item: r.item, top: (r.start - dayStart) / 60000, height: (r.end - r.start) / 60000, column, columns: 0, end: r.end });
    groupEnd = Math.max(groupEnd, r.end);
  }
  close();
  return out;
}

// --- recurrence ----------------------------------------------------------------------------

export const WEEKDAY_CODES = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];

export interface Rule {
  freq: "DAILY" | "WEEKLY" | "MONTHLY" | "YEARLY";
  interval: number;
  byDay: string[]; // weekly: day codes; monthly: one "2TU" / "-1FR"
  byMonthDay: number | null;
  count: number | null;
  until: string | null; // YYYYMMDD or YYYYMMDDTHHMMSSZ
}

/** The rule the editor can change, or null for a complex one. */
export function parseRule(rrule: string): Rule | null {
  const parts = new Map<string, string>();
  for (const p of rrule.replace(/^RRULE:/i, "").split(";")) {
    const [k, v] = p.split("=");
    if (!k || v === undefined) return null;
    parts.set(k.toUpperCase(), v.toUpperCase());
  }
  const freq = parts.get("FREQ");
  if (freq !== "DAILY" && freq !== "WEEKLY" && freq !== "MONTHLY" && freq !== "YEARLY") return null;
  for (const k of parts.keys()) if (!["FREQ", "INTERVAL", "BYDAY", "COUNT", "UNTIL", "WKST", "BYMONTHDAY"].includes(k)) return null;
  const interval = parts.has("INTERVAL") ? Number(parts.get("INTERVAL")) : 1;
  if (!Number.isInteger(interval) || interval < 1 || interval > 999) return null;
  const byDay = parts.get("BYDAY")?.split(",") ?? [];
  if (freq === "WEEKLY" && !byDay.every((d) => WEEKDAY_CODES.includes(d))) return null;
  if (freq === "MONTHLY" && (byDay.length > 1 || (byDay.length === 1 && !/^(-1|[1-4])(SU|MO|TU|WE|TH|FR|SA)$/.test(byDay[0])))) return null;
  if ((freq === "DAILY" || freq === "YEARLY") && byDay.length) return null;
  const bmd = parts.get("BYMONTHDAY");
  if (bmd !== undefined && (freq !== "MONTHLY" || !/^\d{1,2}$/.test(bmd) || byDay.length)) return null;
  const count = parts.has("COUNT") ? Number(parts.get("COUNT")) : null;
  if (count !== null && (!Number.isInteger(count) || count < 1 || count > 5000)) return null;
  return { freq, interval, byDay, byMonthDay: bmd ? Number(bmd) : null, count, until: parts.get("UNTIL") ?? null };
}

/** The nth-weekday code of a day in its month: n = ceil(day / 7), or -1 when no same weekday follows a week later. */
export function nthWeekday(day: Day): string {
  const { y, m, d } = dayParts(day);
  const later = dayParts(addDays(day, 7));
  const n = later.m !== m ? -1 : Math.ceil(d / 7);
  void y;
  return `${n}${WEEKDAY_CODES[weekdayOf(day)]}`;
}

export function buildRule(r: Rule, start: Day, allDay: boolean, tz: string): string {
  const parts = [`FREQ=${r.freq}`];
  if (r.interval > 1) parts.push(`INTERVAL=${r.interval}`);
  if (r.freq === "WEEKLY") parts.push(`BYDAY=${(r.byDay.length ? r.byDay : [WEEKDAY_CODES[weekdayOf(start)]]).join(",")}`);
  if (r.freq === "MONTHLY" && r.byDay.length) parts.push(`BYDAY=${r.byDay[0]}`);
  if (r.freq === "MONTHLY" && r.byMonthDay) parts.push(`BYMONTHDAY=${r.byMonthDay}`);
  if (r.count) parts.push(`COUNT=${r.count}`);
  else if (r.until) {
    const day = r.until.slice(0, 8).replace(/^(\d{4})(\d{2})(\d{2})$/, "$1-$2-$3");
    if (allDay) parts.push(`UNTIL=${r.until.slice(0, 8)}`);
    else {
      const iso = new Date(zonedMs(day, 23 * 60 + 59, tz) + 59000).toISOString();
      parts.push(`UNTIL=${iso.replace(/[-:]/g, "").slice(0, 15)}Z`);
    }
  }
  return parts.join(";");
}

const ORDINALS = (n: number) => (n === -1 ? t("son") : `${n}.`);

export function describeRule(rrule: string, lang: Language = currentLanguage()): string {
  const r = parseRule(rrule);
  if (!r) return t("Özel tekrar ({rrule})", { rrule });
  const unit = { DAILY: ["Her gün", "{n} günde bir"], WEEKLY: ["Her hafta", "{n} haftada bir"], MONTHLY: ["Her ay", "{n} ayda bir"], YEARLY: ["Her yıl", "{n} yılda bir"] }[r.freq];
  let s = r.interval > 1 ? t(unit[1], { n: r.interval }) : t(unit[0]);
  if (r.freq === "WEEKLY" && r.byDay.length) {
    const idx = r.byDay.map((c) => WEEKDAY_CODES.indexOf(c)).sort((a, b) => ((a + 6) % 7) - ((b + 6) % 7));
    if (idx.length === 5 && [1, 2, 3, 4, 5].every((d) => idx.includes(d))) s += ` · ${t("hafta içi")}`;
    else s += " · " + idx.map((d) => (idx.length > 2 ? shortWeekday(d, lang) : weekdayName(d, lang))).join(", ");
  }
  if (r.freq === "MONTHLY" && r.byDay.length) {
    const m = /^(-?\d)(\w\w)$/.exec(r.byDay[0]);
    if (m) s += ` · ${ORDINALS(Number(m[1]))} ${weekdayName(WEEKDAY_CODES.indexOf(m[2]), lang)}`;
  } else if (r.freq === "MONTHLY" && r.byMonthDay) s += ` · ${t("{n}. gün", { n: r.byMonthDay })}`;
  if (r.count) s += ` · ${t("{n} kez", { n: r.count })}`;
  else if (r.until) {
    const d = `${r.until.slice(0, 4)}-${r.until.slice(4, 6)}-${r.until.slice(6, 8)}`;
    const { y, m, d: dd } = dayParts(d);
    s += ` · ${t("{date} tarihine kadar", { date: `${dd} ${shortMonth(m, lang)} ${y}` })}`;
  }
  return s;
}

// --- reminders -----------------------------------------------------------------------------

export const TIMED_REMINDERS = [0, 5, 10, 15, 30, 60, 120, 1440, 2880, 10080];
export const ALL_DAY_REMINDERS = [-540, 900, 2340, 9540];

const FIXED: Record<number, string> = {
  5: "5 dakika önce",
  10: "10 dakika önce",
  15: "15 dakika önce",
  30: "30 dakika önce",
  60: "1 saat önce",
  120: "2 saat önce",
  1440: "1 gün önce",
  2880: "2 gün önce",
  10080: "1 hafta önce",
};
const FIXED_ALL_DAY: Record<number, string> = { [-540]: "Aynı gün 09:00", 900: "1 gün önce 09:00", 2340: "2 gün önce 09:00", 9540: "1 hafta önce 09:00" };

export function reminderLabel(minutes: number, allDay: boolean): string {
  if (allDay && FIXED_ALL_DAY[minutes]) return t(FIXED_ALL_DAY[minutes]);
  if (!allDay && FIXED[minutes]) return t(FIXED[minutes]);
  if (minutes < 0) return t("{time} (aynı gün)", { time: hhmm(-minutes) });
  if (minutes === 0) return allDay ? t("Gün başında") : t("Etkinlik zamanında");
  const n = (v: number, unit: string) => `${t(unit, { n: v })} ${t("önce")}`;
  if (minutes % 10080 === 0) return n(minutes / 10080, "{n} hafta");
  if (minutes % 1440 === 0) return n(minutes / 1440, "{n} gün");
  if (minutes % 60 === 0) return n(minutes / 60, "{n} saat");
  return n(minutes, "{n} dakika");
}

export const ATTENDEE_STATUS: Record<string, string> = {
  ACCEPTED: "Katılıyor",
  TENTATIVE: "Belki",
  DECLINED: "Katılmıyor",
  "NEEDS-ACTION": "Yanıt bekleniyor",
  DELEGATED: "Devretti",
};
export const MY_STATUS: Record<string, string> = {
  accepted: "Katılıyorum",
  tentative: "Belki",
  declined: "Katılmıyorum",
  "needs-action": "Yanıt vermediniz",
};
