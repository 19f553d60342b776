// Date and time preferences ("orvane.desktop.datefmt.v1") and the formatters
// every screen uses. All formatting happens in the preferred time zone.

import { useSyncExternalStore } from "react";
import { currentLanguage, t, type Language } from "./i18n";
import { KEYS, readJson, writeJson } from "./storage";

export const DATE_FORMATS = ["d MMM yyyy", "dd.MM.yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "MM/dd/yyyy", "dd-MM-yyyy"] as const;
export type DateFormat = (typeof DATE_FORMATS)[number];

export interface DatePrefs {
  timeZone: string;
  dateFormat: DateFormat;
  hour12: boolean;
  /** 1 Monday, 0 Sunday, 6 Saturday. */
  weekStart: 0 | 1 | 6;
}

export const DEFAULT_DATE_PREFS: DatePrefs = {
  timeZone: "Europe/Istanbul",
  dateFormat: "d MMM yyyy",
  hour12: false,
  weekStart: 1,
};

export function isKnownZone(zone: unknown): zone is string {
  if (typeof zone !== "string" || zone === "") return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/** Values laid over the defaults; an unknown zone or format falls back to its default. */
export function normaliseDatePrefs(v: unknown): DatePrefs {
  const o = v && typeof v === "object" ? (v as Record<string, unknown>) : {};
  return {
    timeZone: isKnownZone(o.timeZone) ? o.timeZone : DEFAULT_DATE_PREFS.timeZone,
    dateFormat: DATE_FORMATS.includes(o.dateFormat as DateFormat) ? (o.dateFormat as DateFormat) : DEFAULT_DATE_PREFS.dateFormat,
    hour12: typeof o.hour12 === "boolean" ? o.hour12 : DEFAULT_DATE_PREFS.hour12,
    weekStart: o.weekStart === 0 || o.weekStart === 1 || o.weekStart === 6 ? o.weekStart : DEFAULT_DATE_PREFS.weekStart,
  };
}

/** A stored value counts only when its zone is one this browser knows. */
export function loadDatePrefs(stored: unknown): DatePrefs {
  if (!stored || typeof stored !== "object" || !isKnownZone((stored as { timeZone?: unknown }).timeZone))
    return { ...DEFAULT_DATE_PREFS };
  return normaliseDatePrefs(stored);
}

let prefs: DatePrefs = loadDatePrefs(readJson(KEYS.dateFormat));
const subscribers = new Set<() => void>();

export function getDatePrefs(): DatePrefs {
  return prefs;
}

export function setDatePrefs(v: Partial<DatePrefs> | unknown): void {
  const next = normaliseDatePrefs(v);
  if (
    next.timeZone === prefs.timeZone &&
    next.dateFormat === prefs.dateFormat &&
    next.hour12 === prefs.hour12 &&
    next.weekStart === prefs.weekStart
  )
    return;
  prefs = next;
  writeJson(KEYS.dateFormat, prefs);
  for (const fn of [...subscribers]) fn();
}

export function subscribeDatePrefs(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

export function useDatePrefs(): DatePrefs {
  return useSyncExternalStore(subscribeDatePrefs, getDatePrefs);
}

// --- formatters ------------------------------------------------------------------

/** Short month names, January first. */
export const MONTHS: Record<Language, string[]> = {
  tr: ["Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"],
  en: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
};
export const LONG_MONTHS: Record<Language, string[]> = {
  tr: ["Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"],
  en: ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"],
};
/** Short weekday names, Sunday first. */
export const WEEKDAYS: Record<Language, string[]> = {
  tr: ["Paz", "Pzt", "Sal", "Çar", "Per", "Cum", "Cmt"],
  en: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"],
};

interface Parts {
  year: number;
  month: number; // 1–12
  day: number;
  hour: number;
  minute: number;
  weekday: number; // 0 Sunday
}

const partFormatters = new Map<string, Intl.DateTimeFormat>();

/** The calendar fields of an instant in a zone. */
export function zonedParts(d: Date, timeZone: string): Parts {
  let f = partFormatters.get(timeZone);
  if (!f) {
    f = new Intl.DateTimeFormat("en-US", {
      timeZone,
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      weekday: "short",
      hourCycle: "h23",
    });
    partFormatters.set(timeZone, f);
  }
  const parts = f.formatToParts(d);
  const val = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
  return {
    year: Number(val("year")),
    month: Number(val("month")),
    day: Number(val("day")),
    hour: Number(val("hour")) % 24,
    minute: Number(val("minute")),
    weekday: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"].indexOf(val("weekday")),
  };
}

/**
 * A wall-clock time in a zone as an instant: the same digits read as UTC,
 * corrected (at most three times) by how far the zone's wall time of the
 * candidate is from the wanted one.
 */
export function wallTimeToInstant(year: number, month: number, day: number, hour: number, minute: number, zone: string): number {
  const want = Date.UTC(year, month - 1, day, hour, minute);
  let t = want;
  for (let i = 0; i < 3; i++) {
    const p = zonedParts(new Date(t), zone);
    const diff = want - Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute);
    if (diff === 0) break;
    t += diff;
  }
  return t;
}

/**
 * The calendar of `now` in `zone`: its fields, the date `ahead` days later,
 * and the instant of a wall-clock hour on such a day (menus of later times).
 */
export function daysFrom(now: number, zone: string) {
  const p = zonedParts(new Date(now), zone);
  const day = (ahead: number) => {
    const d = new Date(Date.UTC(p.year, p.month - 1, p.day + ahead));
    return { y: d.getUTCFullYear(), m: d.getUTCMonth() + 1, d: d.getUTCDate() };
  };
  const at = (ahead: number, hour: number) => {
    const d = day(ahead);
    return wallTimeToInstant(d.y, d.m, d.d, hour, 0, zone);
  };
  return { today: p, day, at };
}

const pad = (n: number) => String(n).padStart(2, "0");

function timeText(z: Parts, p: DatePrefs, lang: Language): string {
  if (!p.hour12) return `${pad(z.hour)}:${pad(z.minute)}`;
  const h = z.hour % 12 === 0 ? 12 : z.hour % 12;
  const suffix = z.hour < 12 ? (lang === "en" ? "AM" : "ÖÖ") : lang === "en" ? "PM" : "ÖS";
  return `${h}:${pad(z.minute)} ${suffix}`;
}

export function formatTime(d: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  return timeText(zonedParts(d, p.timeZone), p, lang);
}

function dateText(z: Parts, format: DateFormat, withYear: boolean, lang: Language): string {
  const dd = pad(z.day);
  const mm = pad(z.month);
  const yyyy = String(z.year);
  switch (format) {
    case "d MMM yyyy":
      return withYear ? `${z.day} ${MONTHS[lang][z.month - 1]} ${yyyy}` : `${z.day} ${MONTHS[lang][z.month - 1]}`;
    case "dd.MM.yyyy":
      return withYear ? `${dd}.${mm}.${yyyy}` : `${dd}.${mm}`;
    case "yyyy-MM-dd":
      return withYear ? `${yyyy}-${mm}-${dd}` : `${mm}-${dd}`;
    case "dd/MM/yyyy":
      return withYear ? `${dd}/${mm}/${yyyy}` : `${dd}/${mm}`;
    case "MM/dd/yyyy":
      return withYear ? `${mm}/${dd}/${yyyy}` : `${mm}/${dd}`;
    case "dd-MM-yyyy":
      return withYear ? `${dd}-${mm}-${yyyy}` : `${dd}-${mm}`;
  }
}

export function formatDate(d: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  return dateText(zonedParts(d, p.timeZone), p.dateFormat, true, lang);
}

/** The day, the month's full name and the time: "20 Aralık 18:05". */
export function formatDayMonthTime(d: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  const z = zonedParts(d, p.timeZone);
  return `${z.day} ${LONG_MONTHS[lang][z.month - 1]} ${formatTime(d, p, lang)}`;
}

export function formatShortDate(d: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  return dateText(zonedParts(d, p.timeZone), p.dateFormat, false, lang);
}

export function weekdayShort(d: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  return WEEKDAYS[lang][zonedParts(d, p.timeZone).weekday];
}

/** Whole calendar days from the day of `a` to that of `b` (b later → positive). */
const daysApart = (a: Parts, b: Parts) => Math.round((Date.UTC(b.year, b.month - 1, b.day) - Date.UTC(a.year, a.month - 1, a.day)) / 86400000);

/** Whole calendar days from `a` to `b` in the zone (b later → positive). */
function dayDiff(a: Date, b: Date, zone: string): number {
  return daysApart(zonedParts(a, zone), zonedParts(b, zone));
}

// A list's rows all read the same now: its fields are worked out once.
let listNow: { ms: number; zone: string; parts: Parts } | null = null;

/** The date of a message in a list: time today, "Dün", weekday within five days, short date this year. */
export function formatListDate(d: Date, now: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  if (listNow?.ms !== now.getTime() || listNow.zone !== p.timeZone) listNow = { ms: now.getTime(), zone: p.timeZone, parts: zonedParts(now, p.timeZone) };
  const zn = listNow.parts;
  const z = zonedParts(d, p.timeZone);
  const ago = daysApart(z, zn);
  if (ago === 0) return timeText(z, p, lang);
  if (ago === 1) return t("Dün");
  if (ago >= 2 && ago <= 5) return WEEKDAYS[lang][z.weekday];
  return dateText(z, p.dateFormat, z.year !== zn.year, lang);
}

/** A date soon to come: "Bugün 14:00", "Yarın 09:30", else the date and time. */
export function formatNearFuture(d: Date, now: Date, p: DatePrefs = prefs, lang: Language = currentLanguage()): string {
  const ahead = dayDiff(now, d, p.timeZone);
  const time = formatTime(d, p, lang);
  if (ahead === 0) return t("Bugün {time}", { time });
  if (ahead === 1) return t("Yarın {time}", { time });
  const sameYear = zonedParts(d, p.timeZone).year === zonedParts(now, p.timeZone).year;
  return `${sameYear ? formatShortDate(d, p, lang) : formatDate(d, p, lang)} ${time}`;
}

/** A byte count as B, KB, MB or GB, with the language's decimal separator. */
export function formatSize(bytes: number, lang: Language = currentLanguage()): string {
  const sep = lang === "en" ? "." : ",";
  const one = (n: number) => n.toFixed(1).replace(".", sep);
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 1073741824) return `${one(bytes / 1048576)} MB`;
  return `${one(bytes / 1073741824)} GB`;
}
